/*
 * Moves an existing regular file out of the way before a new one takes its name. backup first
 * compares contents if it was given any, then picks and announces a free name, then moves the
 * file.
 */
#include "setup_vuskforum/backup.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>

#include "common/console.h"
#include "common/errors.h"
#include "setup_vuskforum/file_system.h"

namespace vusk {

namespace {

// Returns whether anything, a dangling symbolic link included, has the name.
// A name that cannot be examined counts as free: the move then reports why.
bool nameTaken(const std::string& name) {
  struct stat info;
  return ::lstat(name.c_str(), &info) == 0;
}

}  // namespace

std::string freeBackupName(const std::string& path, std::int64_t unixSeconds) {
  const std::string base = path + "." + std::to_string(unixSeconds);
  // If f.1700000000 is taken, f.1700000000.1 is tried next, then f.1700000000.2.
  if (!nameTaken(base)) return base;
  for (std::uint64_t suffix = 1;; ++suffix) {
    std::string candidate = base + "." + std::to_string(suffix);
    if (!nameTaken(candidate)) return candidate;
  }
}

bool reportIfSame(const std::string& path, std::string_view contents) {
  if (readWholeFile(path) != contents) return false;
  printLine("Not backing up because new file is the same.");
  return true;
}

std::string announceBackup(const std::string& path) {
  struct timespec now;
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0) raiseOSError(errno);
  const std::string backupName = freeBackupName(path, static_cast<std::int64_t>(now.tv_sec));
  printLine(path + " already exists. Moving to " + backupName);
  return backupName;
}

void backup(const std::string& path, const std::optional<std::string>& contents) {
  struct stat info;
  // A missing path, a directory or a failed stat ends the call silently, with nothing to move.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  if (contents && reportIfSame(path, *contents)) return;
  // The argument is evaluated first, so the message is printed before the move and stands even if
  // moveFile then throws.
  moveFile(path, announceBackup(path));
}

}  // namespace vusk
