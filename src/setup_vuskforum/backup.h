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

// Gives the file at from (a symbolic link itself, not what it points to)
// the further name to, which must be free, and returns true; where no hard
// link can be made, moves it there with moveFile and returns false. OSError
// as moveFile's when neither works.
bool linkOrMove(const std::string& from, const std::string& to);

// Returns "<path>.<unixSeconds>" when nothing has that name, else the first
// free one of "<path>.<unixSeconds>.1", ".2", ... so no backup is replaced.
std::string freeBackupName(const std::string& path, std::int64_t unixSeconds);

// Moves the file from one name to another and never replaces a file at to:
// a rename, or across file systems a copy with the permission bits and the
// removal of from (when that removal fails, the copy is removed again).
// OSError "<system text>\nAdditional info: (\"<from>\", \"<to>\")", or
// naming from alone when only its removal failed.
void moveFile(const std::string& from, const std::string& to);

// Returns the current working directory; OSError when it cannot be read.
std::string currentDir();

// Returns dir and name joined by one "/" ("/name" when dir is "/"); name
// alone when dir is empty.
std::string joinPath(std::string_view dir, std::string_view name);

// Returns the message of a failed read or write: "errno: <n> `<text>`".
std::string errnoMessage(int errorNumber);

}  // namespace vusk
