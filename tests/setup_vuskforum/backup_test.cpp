/*
 * Runs backup and moveFile on real files in scratch directories, then checks the printed line, the
 * names in the directory, the bytes and the permission bits. A backup's name carries the second of
 * the move, so the tests that need the name read the wall clock before and after the call, and
 * backupSecond finds which second of that window the printed line names. That second then gives
 * the name under which the old file must be found. The moveFile tests cover what a plain rename
 * does not do: crossing to another file system and refusing a name already taken.
 */
#include "setup_vuskforum/backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "common/errors.h"
#include "file_fixture.h"
#include "setup_vuskforum/file_system.h"

namespace vusk {
namespace {

using test::readFile;
using test::ScratchDir;
using test::StdoutCapture;
using test::writeFile;

// The backup names its file after CLOCK_REALTIME. time() may read the coarse
// clock, which lags it by up to a tick, so the window must come from the same clock.
std::time_t wallClockSecond() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

const std::string sameLine = "Not backing up because new file is the same.\n";

// Returns the second in [before, after] for which line names
// "<path>.<second><suffix>" as the backup, or -1.
std::int64_t backupSecond(const std::string& line, const std::string& path, std::time_t before,
                          std::time_t after, const std::string& suffix = "") {
  // The clock may turn between the two readings, so each second is tried: with before 100 and
  // after 101, a line naming "<path>.101" gives 101. The whole line is compared, so another suffix
  // or a missing line feed gives -1.
  for (std::time_t second = before; second <= after; ++second) {
    const std::string name = path + "." + std::to_string(second) + suffix;
    if (line == path + " already exists. Moving to " + name + "\n") return second;
  }
  return -1;
}

TEST(Backup, LeavesEverythingButARegularFileAlone) {
  ScratchDir dir;
  const std::string path = dir / "forum.json";
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
  };
  const Case cases[] = {
      {"nothing there", [](const std::string&) {}},
      {"a directory", [](const std::string& p) { ::mkdir(p.c_str(), 0755); }},
      {"a dangling symbolic link", [](const std::string& p) { ::symlink("missing", p.c_str()); }},
      {"a fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }},
  };
  for (const Case& c : cases) {
    // The cases share one path, and mkdir, symlink and mkfifo fail on a name that exists.
    // remove_all deletes a link itself, not what it points to.
    std::filesystem::remove_all(path);
    c.make(path);
    const auto before = dir.names();
    // With contents given, a comparison could tempt backup to open the path. Opening a fifo for
    // reading waits for a writer, so that mistake would hang the test.
    for (const bool withContents : {true, false}) {
      StdoutCapture out;
      if (withContents) {
        backup(path, "new");
      } else {
        backup(path);
      }
      EXPECT_EQ(out.finish(), "") << c.what;
      EXPECT_EQ(dir.names(), before) << c.what;
    }
  }
}

TEST(Backup, IdenticalFileStaysWithAMessage) {
  ScratchDir dir;
  const std::string path = dir / "forum.json";
  // The empty string still counts as given contents and equals an empty file. The length 3 keeps
  // the NUL and the "b", which the constructor would otherwise drop.
  for (const std::string& bytes : {std::string(), std::string("{\n}"), std::string("a\0b", 3)}) {
    writeFile(path, bytes);
    StdoutCapture out;
    backup(path, bytes);
    EXPECT_EQ(out.finish(), sameLine);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"forum.json"});
    EXPECT_EQ(readFile(path), bytes);
  }
}

TEST(Backup, DifferingFileIsMovedToATimestampedName) {
  struct Case {
    const char* what;
    std::string old;
    // With nullopt there is nothing to compare, so the file moves whatever it holds. An empty
    // string, by contrast, is compared.
    std::optional<std::string> contents;
  };
  const Case cases[] = {
      {"one byte differs", "{\"a\": 1}", "{\"a\": 2}"},
      {"old has a final line feed", "{\n}\n", "{\n}"},
      {"old is shorter", "{", "{\n}"},
      {"old is empty", "", "x"},
      {"no contents, same bytes", "same", std::nullopt},
      {"no contents, empty file", "", std::nullopt},
  };
  for (const Case& c : cases) {
    // A fresh directory for each case, so that the backup is the one name expected in it.
    ScratchDir dir;
    const std::string path = dir / "forum.json";
    writeFile(path, c.old, 0640);
    StdoutCapture out;
    const std::time_t before = wallClockSecond();
    backup(path, c.contents);
    const std::time_t after = wallClockSecond();
    const std::string line = out.finish();
    const std::int64_t second = backupSecond(line, path, before, after);
    // Fatal, because the backup's name below is built from this second.
    ASSERT_NE(second, -1) << c.what << ": " << line;
    const std::string backupName = "forum.json." + std::to_string(second);
    // "forum.json" itself must be gone: backup only clears the name and does not write the new
    // contents.
    EXPECT_EQ(dir.names(), std::vector<std::string>{backupName}) << c.what;
    EXPECT_EQ(readFile(dir / backupName), c.old) << c.what;
    EXPECT_EQ(test::permissionBits(dir / backupName), 0640u) << c.what;
  }
}

TEST(Backup, FollowsASymbolicLinkToARegularFileAndMovesTheLink) {
  ScratchDir dir;
  writeFile(dir / "real.json", "old");
  ::symlink("real.json", (dir / "forum.json").c_str());
  StdoutCapture out;
  // The bytes behind the link decide: "old" differs from "new", so something moves. What moves is
  // the link, so "real.json" keeps its name and its bytes.
  backup(dir / "forum.json", "new");
  EXPECT_NE(out.finish().find(" already exists. Moving to "), std::string::npos);
  EXPECT_EQ(dir.names().size(), 2u);
  EXPECT_EQ(readFile(dir / "real.json"), "old");
}

TEST(Backup, NeverReplacesAnEarlierBackup) {
  ScratchDir dir;
  const std::string path = dir / "forum.json";
  // Occupy the plain and the ".1" names of every second the call may see.
  const std::time_t before = wallClockSecond();
  for (std::time_t second = before; second <= before + 5; ++second) {
    writeFile(path + "." + std::to_string(second), "older");
    writeFile(path + "." + std::to_string(second) + ".1", "older");
  }
  writeFile(path, "old");
  StdoutCapture out;
  backup(path, "new");
  const std::time_t after = wallClockSecond();
  const std::string line = out.finish();
  // Names are occupied only up to before + 5. After a longer delay the backup could rightly get a
  // name without ".2", so the test stops here.
  ASSERT_LE(after, before + 5);
  const std::int64_t second = backupSecond(line, path, before, after, ".2");
  ASSERT_NE(second, -1) << line;
  EXPECT_EQ(readFile(path + "." + std::to_string(second) + ".2"), "old");
  for (const std::string& name : dir.names()) {
    // A plain name such as "forum.json.1700000002" ends in "2" but not in ".2", so it is still
    // checked as an older backup.
    if (!name.ends_with(".2")) {
      EXPECT_EQ(readFile(dir / name), "older") << name;
    }
  }
}

TEST(Backup, TwoBackupsInARowKeepBothFiles) {
  ScratchDir dir;
  const std::string path = dir / "forum.json";
  for (const char* old : {"first", "second"}) {
    // The first backup moved the file away, so this creates it anew. Both moves may fall in the
    // same second, and the second one then needs a different name.
    writeFile(path, old);
    StdoutCapture out;
    backup(path);
  }
  std::set<std::string> contents;
  for (const std::string& name : dir.names()) contents.insert(readFile(dir / name));
  EXPECT_EQ(dir.names().size(), 2u);
  EXPECT_EQ(contents, (std::set<std::string>{"first", "second"}));
}

TEST(Backup, FailedRenameNamesBothPathsEscaped) {
  ScratchDir dir;
  // A name that fits, whose backup name is too long for the file system.
  const std::string name = "q\"b\\n\nt\t\xc3\xa9" + std::string(240, 'x');
  const std::string escaped = "q\\\"b\\\\n\\nt\\t\\xC3\\xA9" + std::string(240, 'x');
  const std::string path = dir / name;
  writeFile(path, "old");
  StdoutCapture out;
  const std::time_t before = wallClockSecond();
  try {
    backup(path, "new");
    ADD_FAILURE() << "no error";
  } catch (const OSError& e) {
    const std::time_t after = wallClockSecond();
    const std::string line = out.finish();
    // The printed line holds the raw path, while the error message below holds the escaped one.
    const std::int64_t second = backupSecond(line, path, before, after);
    ASSERT_NE(second, -1) << "the line comes before the move: " << line;
    // The directory is inserted as it is, which holds as long as its path has no character that
    // needs escaping.
    const std::string quotedDir = "\"" + dir.path() + "/";
    EXPECT_EQ(e.message(), osErrorText(ENAMETOOLONG) + "\nAdditional info: (" + quotedDir +
                               escaped + "\", " + quotedDir + escaped + "." +
                               std::to_string(second) + "\")");
  }
  EXPECT_EQ(readFile(path), "old");
}

TEST(MoveFile, CopiesAcrossFileSystemsWithPermissionBits) {
  ScratchDir here;
  ScratchDir there("/dev/shm");
  struct stat hereInfo, thereInfo;
  ::stat(here.path().c_str(), &hereInfo);
  ::stat(there.path().c_str(), &thereInfo);
  // On one file system a rename would succeed and the copying would go untested.
  if (hereInfo.st_dev == thereInfo.st_dev) GTEST_SKIP() << "/tmp and /dev/shm share a file system";

  // 200004 bytes in all. The NUL near the end shows that the copy goes by length and not by a
  // terminator.
  const std::string bytes = std::string(200000, 'z') + std::string("\0end", 4);
  writeFile(here / "a", bytes, 0604);
  moveFile(here / "a", there / "a");
  EXPECT_TRUE(here.names().empty());
  EXPECT_EQ(readFile(there / "a"), bytes);
  EXPECT_EQ(test::permissionBits(there / "a"), 0604u);

  // An existing file under the new name is never replaced.
  writeFile(here / "b", "new");
  writeFile(there / "b", "kept");
  // The refusal must leave both files as they were, the original included.
  EXPECT_THROW(moveFile(here / "b", there / "b"), OSError);
  EXPECT_EQ(readFile(here / "b"), "new");
  EXPECT_EQ(readFile(there / "b"), "kept");
}

TEST(MoveFile, RemovesTheCopyWhenTheOriginalCannotBeDeleted) {
  ScratchDir there("/dev/shm");
  // Readable but never deletable, and on a file system of its own.
  const std::string from = "/proc/self/status";
  try {
    // The copy succeeds and only the deletion of the original fails, so the finished copy has to
    // be removed again.
    moveFile(from, there / "status");
    ADD_FAILURE() << "no error";
  } catch (const OSError& e) {
    // Only the path that could not be deleted is named, unlike the pair of paths after a failed
    // rename.
    EXPECT_EQ(e.message(), osErrorText(EPERM) + "\nAdditional info: \"" + from + "\"");
  }
  EXPECT_TRUE(there.names().empty());
}

TEST(MoveFile, RenameInTheSameDirectory) {
  ScratchDir dir;
  writeFile(dir / "a", "bytes", 0600);
  moveFile(dir / "a", dir / "b");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"b"});
  EXPECT_EQ(readFile(dir / "b"), "bytes");
  writeFile(dir / "c", "other");
  // rename() alone would silently replace "b", so moveFile has to refuse a taken name on the same
  // file system too.
  EXPECT_THROW(moveFile(dir / "c", dir / "b"), OSError);
  EXPECT_EQ(readFile(dir / "b"), "bytes");
}

}  // namespace
}  // namespace vusk
