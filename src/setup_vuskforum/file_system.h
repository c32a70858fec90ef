// The file-system steps of the setup tool: the working directory, paths,
// whole files, and moves that never replace a file.
#pragma once

#include <string>
#include <string_view>

namespace vusk {

// Returns the current working directory; OSError when it cannot be read.
std::string currentDir();

// Returns dir and name joined by one "/" ("/name" when dir is "/"); name
// alone when dir is empty.
std::string joinPath(std::string_view dir, std::string_view name);

// Returns the bytes of the file at path. IOError "cannot open: <path>" when
// it cannot be opened, IOError "errno: <n> `<text>`" when reading fails.
std::string readWholeFile(const std::string& path);

// Removes the file at path; a missing file is no error, any other failure
// raises OSError.
void removeIfPresent(const std::string& path);

// Moves the file from one name to another and never replaces a file at to:
// a rename, or across file systems a copy with the permission bits and the
// removal of from (when that removal fails, the copy is removed again).
// OSError "<system text>\nAdditional info: (\"<from>\", \"<to>\")", or
// naming from alone when only its removal failed.
void moveFile(const std::string& from, const std::string& to);

// Gives the file at from (a symbolic link itself, not what it points to)
// the further name to, which must be free, and returns true; where no hard
// link can be made, moves it there with moveFile and returns false. OSError
// as moveFile's when neither works.
bool linkOrMove(const std::string& from, const std::string& to);

}  // namespace vusk
