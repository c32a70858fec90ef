/*
 * Runs initialiseConfig in scratch working directories and checks what becomes of "forum.json":
 * created, left alone when it already holds the text, or replaced after the older file got a
 * backup name. writeConfig makes the call and expectedText builds the text it must produce, so
 * their arguments have to change together. File identities taken before and after a run show
 * whether a file was touched, even where its bytes agree. The tests of failed writes use a file
 * size limit or a full disk and check that neither a partial file nor a backup name remains.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "common/errors.h"
#include "file_fixture.h"
#include "setup_vuskforum/file_system.h"
#include "setup_vuskforum/forum_config.h"

namespace vusk {
namespace {

using test::FileIdentity;
using test::fileIdentity;
using test::fillUp;
using test::linkIdentity;
using test::permissionBits;
using test::readFile;
using test::ScratchDir;
using test::SmallTmpfs;
using test::StdoutCapture;
using test::WorkingDir;
using test::writeFile;

const RecaptchaKeys keys{"site", "secret"};
const SmtpSettings smtp{"smtp.example", "user", "password", "from@example", true};

std::string expectedText() {
  return configText("Forum", "F", "localhost", keys, smtp, false, "vuskforum.db", "");
}

// No path is passed: the file goes to the current directory. A test must therefore enter its
// scratch directory with WorkingDir before calling this.
void writeConfig() {
  initialiseConfig("Forum", "F", "localhost", keys, smtp, false, "vuskforum.db", "");
}

// Limits the size of files this process writes, for one scope.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit fails with
    // EFBIG instead, which the code under test can report.
    previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without special rights.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit saved_{};
  sighandler_t previousHandler_;
};

TEST(CurrentDir, IsTheWorkingDirectoryAndJoinsWithOneSlash) {
  ScratchDir dir;
  WorkingDir cd(dir.path());
  // The system reports the working directory with symbolic links resolved, so the scratch path is
  // resolved before the comparison.
  EXPECT_EQ(currentDir(), std::filesystem::canonical(dir.path()).string());
  EXPECT_EQ(joinPath("/", "forum.json"), "/forum.json");
  EXPECT_EQ(joinPath("/srv/forum", "forum.json"), "/srv/forum/forum.json");
  EXPECT_EQ(joinPath("/srv/forum/", "forum.json"), "/srv/forum/forum.json");
}

TEST(CurrentDir, RemovedDirectoryIsAnOSError) {
  ScratchDir parent;
  const std::string gone = parent / "gone";
  ::mkdir(gone.c_str(), 0700);
  // The directory must be entered before it is removed. The process then stands in a directory
  // without a name, and asking for its path fails.
  WorkingDir cd(gone);
  ::rmdir(gone.c_str());
  EXPECT_THROW(currentDir(), OSError);
  EXPECT_THROW(writeConfig(), OSError);
}

TEST(InitialiseConfig, WritesTheTextForItsOwnerOnly) {
  // A symbolic link that points nowhere counts as no file: it is replaced.
  for (const bool danglingLink : {false, true}) {
    ScratchDir dir;
    WorkingDir cd(dir.path());
    if (danglingLink) ::symlink("missing", (dir / "forum.json").c_str());
    StdoutCapture out;
    writeConfig();
    EXPECT_EQ(out.finish(), "");
    // One name only: no temporary file is left over, and the dangling link was not kept as a
    // backup.
    EXPECT_EQ(dir.names(), std::vector<std::string>{"forum.json"});
    EXPECT_EQ(readFile(dir / "forum.json"), expectedText());
    // The text holds the SMTP password and the reCAPTCHA secret, and there is no older file to
    // take permission bits from.
    EXPECT_EQ(permissionBits(dir / "forum.json"), 0600u);
  }
}

TEST(InitialiseConfig, LeavesAFileThatHoldsTheTextAsItIs) {
  for (const bool throughALink : {false, true}) {
    SCOPED_TRACE(throughALink ? "through a symbolic link" : "a file");
    ScratchDir dir;
    WorkingDir cd(dir.path());
    const std::string path = currentDir() + "/forum.json";
    const std::string file = throughALink ? dir / "real.json" : path;
    // 0644 differs from the 0600 of a newly created file, so a rewrite would also show in the
    // bits.
    writeFile(file, expectedText(), 0644);
    if (throughALink) ::symlink("real.json", path.c_str());
    // Times long past, so that a write within the clock's tick shows too.
    const timespec past[2] = {{946684800, 0}, {946684800, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), past, 0);
    const std::vector<std::string> names = dir.names();
    const FileIdentity before = fileIdentity(file);
    // Both are recorded because a run could replace the file or the link that leads to it.
    const FileIdentity linkBefore = linkIdentity(path);

    StdoutCapture out;
    writeConfig();
    EXPECT_EQ(out.finish(), "Not backing up because new file is the same.\n");
    EXPECT_EQ(dir.names(), names);
    EXPECT_EQ(fileIdentity(file), before);
    EXPECT_EQ(linkIdentity(path), linkBefore);
    EXPECT_EQ(permissionBits(file), 0644u);
  }
}

TEST(InitialiseConfig, BacksUpADifferentFileAndPutsTheNewTextInItsPlace) {
  ScratchDir dir;
  WorkingDir cd(dir.path());
  const std::string path = currentDir() + "/forum.json";
  // A single extra line feed is the only difference, so the comparison has to be exact for the
  // file to be backed up.
  writeFile(path, expectedText() + "\n", 0600);
  // Only the inode is compared later: a rename or a hard link keeps it, while a copy would have
  // one of its own.
  const FileIdentity old = fileIdentity(path);
  StdoutCapture out;
  writeConfig();
  const std::string line = out.finish();
  EXPECT_TRUE(line.starts_with(path + " already exists. Moving to " + path + ".")) << line;
  ASSERT_EQ(dir.names().size(), 2u);
  // "forum.json" is a prefix of its backup's name and sorts before it, so the last of the sorted
  // names is the backup.
  const std::string backupName = *dir.names().rbegin();
  EXPECT_EQ(line, path + " already exists. Moving to " + dir.path() + "/" + backupName + "\n");
  // The very file, under its new name.
  EXPECT_EQ(fileIdentity(dir / backupName).inode, old.inode);
  EXPECT_EQ(readFile(dir / backupName), expectedText() + "\n");
  EXPECT_EQ(readFile(path), expectedText());
}

TEST(InitialiseConfig, DirectoryNamedLikeTheFileCannotBeOpened) {
  ScratchDir dir;
  WorkingDir cd(dir.path());
  const std::string path = currentDir() + "/forum.json";
  ::mkdir(path.c_str(), 0755);
  StdoutCapture out;
  try {
    writeConfig();
    ADD_FAILURE() << "no error";
  } catch (const IOError& e) {
    EXPECT_EQ(e.message(), "cannot open: " + path);
  }
  // A directory is not backed up, so no line about moving appears before the error.
  EXPECT_EQ(out.finish(), "");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"forum.json"});
  EXPECT_TRUE(std::filesystem::is_empty(path));
}

TEST(InitialiseConfig, FailedWriteLeavesNoPartialFile) {
  ScratchDir dir;
  WorkingDir cd(dir.path());
  const std::string path = currentDir() + "/forum.json";
  const std::string tooLarge = "errno: " + std::to_string(EFBIG) + " `" + osErrorText(EFBIG) + "`";
  {
    // Even with empty values the text is at least 238 bytes, so a limit of 100 makes the write
    // fail. The block ends the limit before the older file is written below.
    FileSizeLimit limit(100);
    try {
      writeConfig();
      ADD_FAILURE() << "no error";
    } catch (const IOError& e) {
      EXPECT_EQ(e.message(), tooLarge);
    }
  }
  EXPECT_TRUE(dir.names().empty());

  // An older file stays under its name, untouched, and no backup name is
  // taken.
  writeFile(path, "{\"old\": true}", 0640);
  const FileIdentity before = fileIdentity(path);
  {
    StdoutCapture out;
    FileSizeLimit limit(100);
    EXPECT_THROW(writeConfig(), IOError);
    // No output at all: the new text must be written in full before a move is announced or made.
    EXPECT_EQ(out.finish(), "");
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{"forum.json"});
  EXPECT_EQ(readFile(path), "{\"old\": true}");
  EXPECT_EQ(fileIdentity(path), before);
}

TEST(InitialiseConfig, OnAFullDiskTheOlderFileStaysInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a 16 KiB tmpfs needs root";
  SmallTmpfs disk(16 * 1024);
  ASSERT_TRUE(disk.ok());
  WorkingDir cd(disk.path());
  const std::string path = currentDir() + "/forum.json";
  writeFile(path, "{\"old\": true}", 0640);
  // The older file has to exist before the rest of the disk is filled, so that only the new text
  // runs out of space.
  fillUp(disk / "filler");
  const FileIdentity before = fileIdentity(path);
  StdoutCapture out;
  try {
    writeConfig();
    ADD_FAILURE() << "no error";
  } catch (const IOError& e) {
    EXPECT_EQ(e.message(), "errno: " + std::to_string(ENOSPC) + " `" + osErrorText(ENOSPC) + "`");
  }
  EXPECT_EQ(out.finish(), "");
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(disk.path())) {
    names.insert(entry.path().filename().string());
  }
  // Neither a temporary file nor a backup name may stay behind.
  EXPECT_EQ(names, (std::set<std::string>{"filler", "forum.json"}));
  EXPECT_EQ(readFile(path), "{\"old\": true}");
  EXPECT_EQ(fileIdentity(path), before);
}

}  // namespace
}  // namespace vusk
