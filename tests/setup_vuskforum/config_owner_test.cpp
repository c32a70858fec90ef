// Who may read "forum.json" after a run: a new file takes over the
// permission bits, owner and group of the one it replaces, as far as the
// user who runs the tool may set them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "file_fixture.h"
#include "setup_vuskforum/file_system.h"
#include "setup_vuskforum/forum_config.h"

namespace vusk {
namespace {

using test::fileIdentity;
using test::FileIdentity;
using test::readFile;
using test::runAs;
using test::ScratchDir;
using test::StdoutCapture;
using test::WorkingDir;
using test::writeFile;

// Tests run the tool under these ids to lose root's rights, so that the system can refuse a chown
// or a hard link.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// Ids that no account has; root may give files to them all the same.
constexpr uid_t kOtherUser = 1234;
constexpr gid_t kOtherGroup = 5678;

struct Attributes {
  mode_t mode;
  uid_t owner;
  gid_t group;
  // Compares all three members, so one EXPECT_EQ covers mode, owner and group together.
  bool operator==(const Attributes&) const = default;
};

// Lets a failed comparison print as "0640 1234:5678". std::dec is needed after the mode, or the
// ids would come out in octal.
std::ostream& operator<<(std::ostream& out, const Attributes& a) {
  return out << std::oct << "0" << a.mode << std::dec << " " << a.owner << ":" << a.group;
}

Attributes attributesOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  // The mask drops the file type but keeps the setuid, setgid and sticky bits, so 06750 does not
  // pass for 0750. stat follows symbolic links, so for a link these are the attributes of its
  // target.
  return {info.st_mode & 07777, info.st_uid, info.st_gid};
}

bool isSymbolicLink(const std::string& path) {
  struct stat info {};
  // lstat looks at the link itself, where stat would report its target. A path that does not exist
  // gives false.
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The owner first: chown drops the setuid and setgid bits.
void writeOwnedFile(const std::string& path, const std::string& bytes, const Attributes& a) {
  // The mode here is provisional. The chmod at the end sets the wanted bits exactly, since the
  // umask does not apply to it.
  writeFile(path, bytes, 0600);
  ::chown(path.c_str(), a.owner, a.group);
  ::chmod(path.c_str(), a.mode);
}

void writeConfig() {
  initialiseConfig("Forum", "F", "localhost", RecaptchaKeys{"site", "secret"},
                   SmtpSettings{"smtp.example", "user", "password", "from@example", true}, false,
                   "vuskforum.db", "");
}

// Has to repeat the arguments of writeConfig exactly, or the comparisons with the written file
// fail.
std::string expectedText() {
  return configText("Forum", "F", "localhost", RecaptchaKeys{"site", "secret"},
                    SmtpSettings{"smtp.example", "user", "password", "from@example", true}, false,
                    "vuskforum.db", "");
}

// Returns the one name in dir beside the expected ones, or "".
std::string backupName(const ScratchDir& dir, const std::set<std::string>& others) {
  std::string found;
  for (const std::string& name : dir.names()) {
    if (others.count(name) == 0) {
      // Not fatal: a second unexpected name is recorded as a failure, and the last one found is
      // returned.
      EXPECT_EQ(found, "") << "two backup names";
      found = name;
    }
  }
  return found;
}

bool protectedHardlinks() {
  std::ifstream setting("/proc/sys/fs/protected_hardlinks");
  // Stays 0 when the setting cannot be read, which counts as off, so the test that depends on it
  // is skipped.
  int value = 0;
  setting >> value;
  return value == 1;
}

TEST(ConfigOwner, TheNewFileTakesTheModeOwnerAndGroupOfTheOneItReplaces) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files to other users needs root";
  const struct {
    const char* what;
    Attributes old;
    bool throughALink;
    // Equal to old except for the setuid and setgid case, where only the lower nine bits carry
    // over: 06750 becomes 0750.
    Attributes expected;
  } cases[] = {
      {"a file of another user and group",
       {0640, kOtherUser, kOtherGroup},
       false,
       {0640, kOtherUser, kOtherGroup}},
      {"readable by all", {0644, 0, 0}, false, {0644, 0, 0}},
      {"setuid and setgid are not carried over",
       {06750, kOtherUser, kOtherGroup},
       false,
       {0750, kOtherUser, kOtherGroup}},
      {"a symbolic link: those of the file it points to",
       {0640, kOtherUser, kOtherGroup},
       true,
       {0640, kOtherUser, kOtherGroup}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WorkingDir cd(dir.path());
    const std::string path = currentDir() + "/forum.json";
    const std::string file = c.throughALink ? dir / "real.json" : path;
    writeOwnedFile(file, "old", c.old);
    if (c.throughALink) ::symlink("real.json", path.c_str());
    const FileIdentity old = fileIdentity(file);

    StdoutCapture out;
    writeConfig();
    const std::string line = out.finish();
    // Behind a link, "real.json" keeps its name, so it has to be excluded as well or it would
    // count as a second backup.
    const std::string backup =
        backupName(dir, c.throughALink ? std::set<std::string>{"forum.json", "real.json"}
                                       : std::set<std::string>{"forum.json"});
    EXPECT_EQ(line, path + " already exists. Moving to " + dir.path() + "/" + backup + "\n");
    // The new file takes the place of the link. Writing through the link would have changed the
    // file it points to.
    EXPECT_FALSE(isSymbolicLink(path));
    EXPECT_EQ(readFile(path), expectedText());
    EXPECT_EQ(attributesOf(path), c.expected);
    // The old file keeps everything under the backup name; a link stays a
    // link, and the file it points to is not touched.
    EXPECT_EQ(isSymbolicLink(dir / backup), c.throughALink);
    EXPECT_EQ(readFile(dir / backup), "old");
    // Compared with old, not expected: the old file keeps its setuid and setgid bits, 06750 in
    // that case. For a link, stat reads the attributes of "real.json".
    EXPECT_EQ(attributesOf(dir / backup), c.old);
    if (c.throughALink) {
      EXPECT_EQ(fileIdentity(file), old);
    } else {
      EXPECT_EQ(fileIdentity(dir / backup).inode, old.inode);
    }
  }
}

// Runs writeConfig in dir as nobody:nogroup, which owns dir.
test::ChildRun writeConfigAsNobody(const ScratchDir& dir) {
  ::chown(dir.path().c_str(), kNobody, kNogroup);
  ::chmod(dir.path().c_str(), 0755);
  // The directory is given away first because creating and renaming files needs write access to
  // it. The exit code and the output come back in the result for the caller to check.
  return runAs(kNobody, kNogroup, [&] {
    WorkingDir cd(dir.path());
    writeConfig();
  });
}

TEST(ConfigOwner, AGroupTheUserCannotGiveTakesTheGroupBitsWithIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  ScratchDir dir;
  // The user owns the file but is not in group 5678, so it cannot give a new file to that group.
  const Attributes old{0664, kNobody, kOtherGroup};
  writeOwnedFile(dir / "forum.json", "old", old);
  const test::ChildRun run = writeConfigAsNobody(dir);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(readFile(dir / "forum.json"), expectedText());
  // The new file stays in the user's own group. The old group bits were meant for another group,
  // so they are dropped: 0664 becomes 0604.
  EXPECT_EQ(attributesOf(dir / "forum.json"), (Attributes{0604, kNobody, kNogroup}));
  EXPECT_EQ(attributesOf(dir / backupName(dir, {"forum.json"})), old);
}

TEST(ConfigOwner, AFileTheUserMayNotLinkToIsMovedAsideInstead) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  // The system refuses a hard link to another user's file the user may
  // not write to.
  if (!protectedHardlinks()) GTEST_SKIP() << "fs.protected_hardlinks is off";
  ScratchDir dir;
  // Others may read but not write this file, which rules out the hard link. The user owns the
  // directory, so a rename still works.
  const Attributes old{0644, 0, 0};
  writeOwnedFile(dir / "forum.json", "old", old);
  const FileIdentity before = fileIdentity(dir / "forum.json");
  const test::ChildRun run = writeConfigAsNobody(dir);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  const std::string backup = backupName(dir, {"forum.json"});
  EXPECT_EQ(run.output, dir.path() + "/forum.json already exists. Moving to " + dir.path() + "/" +
                            backup + "\n");
  EXPECT_EQ(readFile(dir / "forum.json"), expectedText());
  // Neither root's owner nor its group: no group bits.
  EXPECT_EQ(attributesOf(dir / "forum.json"), (Attributes{0604, kNobody, kNogroup}));
  // The same inode shows that root's file was renamed, not copied.
  EXPECT_EQ(fileIdentity(dir / backup).inode, before.inode);
}

TEST(ConfigOwner, AnIdenticalFileNeedsNoWriteAccessToItsDirectory) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  // The directory is not handed over here, so writeConfigAsNobody would not do. With 0755 the user
  // can enter it but cannot create a name, so even a temporary file would fail.
  ScratchDir dir;
  ::chmod(dir.path().c_str(), 0755);
  // Readable by others, since the user has to read the file to find it identical.
  writeOwnedFile(dir / "forum.json", expectedText(), {0644, 0, 0});
  const test::ChildRun run = runAs(kNobody, kNogroup, [&] {
    WorkingDir cd(dir.path());
    writeConfig();
  });
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, "Not backing up because new file is the same.\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"forum.json"});
}

}  // namespace
}  // namespace vusk
