// Moving an existing file aside under "<path>.<unix seconds>".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vusk {

// Does nothing unless a regular file stands at path (symbolic links
// followed). With contents equal to the file's bytes, prints "Not backing
// up because new file is the same." and leaves it; otherwise prints
// "<path> already exists. Moving to <backup name>" and moves it there with
// moveFile; the backup name is freeBackupName(path, current Unix seconds).
// IOError when the file cannot be read, OSError when it cannot be moved.
void backup(const std::string& path, const std::optional<std::string>& contents = std::nullopt);

// Returns whether the file at path holds exactly contents, and then prints
// "Not backing up because new file is the same.". IOError when it cannot
// be read.
bool reportIfSame(const std::string& path, std::string_view contents);

// Prints "<path> already exists. Moving to <name>" and returns name, the
// free backup name of path for the current second (freeBackupName).
std::string announceBackup(const std::string& path);

// Returns "<path>.<unixSeconds>" when nothing has that name, else the first
// free one of "<path>.<unixSeconds>.1", ".2", ... so no backup is replaced.
std::string freeBackupName(const std::string& path, std::int64_t unixSeconds);

}  // namespace vusk
