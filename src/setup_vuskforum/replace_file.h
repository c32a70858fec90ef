// A file's new text put in place of its old one, which keeps a backup name.
#pragma once

#include <string>
#include <string_view>

namespace vusk {

// Makes path a regular file holding exactly text, so that path names the
// old text or the new one at every moment, a power loss included.
//  - No regular file at path (nothing, a symbolic link that points nowhere,
//    a fifo): the new file is created readable and writable by its owner.
//  - A regular file (symbolic links followed) that holds text already:
//    prints "Not backing up because new file is the same." and leaves it
//    as it is, the link included.
//  - Any other regular file: the new text is written and flushed to disk
//    beside it first. Then the line of announceBackup is printed, the old
//    file (a symbolic link itself) gets its backup name as a hard link, or
//    is moved there where no hard link can be made, and the new file takes
//    its place. The new file has the old one's permission bits, owner and
//    group as far as the user may set them; without that group, no group
//    bits; never the setuid and setgid bits.
// IOError "cannot open: <path>" for a directory at path or when the file
// cannot be made or put in place; IOError "errno: <n> `<text>`" when the
// text cannot be written, and then path and the names beside it are as they
// were. IOError when the old file cannot be read, OSError when it cannot
// get its backup name.
void replaceFile(const std::string& path, std::string_view text);

}  // namespace vusk
