#include "setup_vuskforum/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/descriptor_io.h"
#include "common/errors.h"
#include "common/hex_text.h"

namespace vusk {

namespace {

// Closes the descriptor it holds when it goes out of scope.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Returns close's result, or 0 when already closed.
  int closeNow() {
    const int result = fd_ >= 0 ? ::close(fd_) : 0;
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// Returns path in double quotes; quotes, backslashes and bytes outside
// printable ASCII are escaped, so that the message stays one readable line
// per path whatever bytes the name holds.
std::string quotedPath(std::string_view path) {
  std::string out = "\"";
  for (const char byte : path) {
    const auto value = static_cast<unsigned char>(byte);
    if (byte == '"' || byte == '\\') {
      out.push_back('\\');
      out.push_back(byte);
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (value < 0x20 || value > 0x7E) {
      out += "\\x";
      appendUpperHex(out, value);
    } else {
      out.push_back(byte);
    }
  }
  out.push_back('"');
  return out;
}

[[noreturn]] void raiseMoveError(int errorNumber, const std::string& from, const std::string& to) {
  throw OSError(osErrorText(errorNumber) + "\nAdditional info: (" + quotedPath(from) + ", " +
                quotedPath(to) + ")");
}

[[noreturn]] void raiseRemoveError(int errorNumber, const std::string& path) {
  throw OSError(osErrorText(errorNumber) + "\nAdditional info: " + quotedPath(path));
}

// Returns 0 after copying all of in to out, else the failing call's errno.
int copyBytes(int in, int out) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = readRetrying(in, buffer, sizeof buffer);
    if (got < 0) return errno;
    if (got == 0) return 0;
    const int error = writeAll(out, std::string_view(buffer, static_cast<std::size_t>(got)));
    // A write that takes nothing and names no error: EIO, not a try for ever.
    if (error == kNothingWritten) return EIO;
    if (error != 0) return error;
  }
}

// The move between file systems: the copy is complete and on disk before
// the original goes, and a failed step leaves only the original.
void copyThenDelete(const std::string& from, const std::string& to) {
  FileDescriptor in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) raiseMoveError(errno, from, to);
  struct stat info;
  if (::fstat(in.get(), &info) != 0) raiseMoveError(errno, from, to);
  // O_EXCL: a file that appeared under the name meanwhile is not replaced.
  FileDescriptor out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) raiseMoveError(errno, from, to);

  int error = copyBytes(in.get(), out.get());
  if (error == 0) {
    // Keeping the permission bits is best effort.
    (void)::fchmod(out.get(), info.st_mode & 07777);
    if (::fsync(out.get()) != 0) error = errno;
  }
  if (out.closeNow() != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(to.c_str());
    raiseMoveError(error, from, to);
  }
  if (::unlink(from.c_str()) != 0) {
    error = errno;
    ::unlink(to.c_str());
    raiseRemoveError(error, from);
  }
}

// Returns whether link() failed with error because no hard link can be made
// here: a file system without them, or a file the user may not link to.
bool refusesHardLinks(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

// Returns 0 after moving by a hard link and the removal of from, else the
// errno with which to go on (EXDEV, or the plain rename's error).
int linkThenUnlink(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) != 0) {
    const int error = errno;
    // A plain rename is what is left; the name was free a moment ago.
    if (refusesHardLinks(error)) return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    return error;
  }
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    raiseRemoveError(error, from);
  }
  return 0;
}

}  // namespace

std::string currentDir() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE) raiseOSError(errno);
    buffer.resize(buffer.size() * 2);
  }
}

std::string joinPath(std::string_view dir, std::string_view name) {
  std::string path(dir);
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

std::string readWholeFile(const std::string& path) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) throw IOError("cannot open: " + path);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = readRetrying(file.get(), buffer, sizeof buffer);
    if (got < 0) throw IOError(errnoMessage(errno));
    if (got == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

void removeIfPresent(const std::string& path) {
  // unlink, not remove: a directory of that name is not ours to delete.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) raiseOSError(errno);
}

void moveFile(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  int error = errno;
  // A file system or kernel without RENAME_NOREPLACE.
  if (error == EINVAL || error == ENOSYS) {
    error = linkThenUnlink(from, to);
    if (error == 0) return;
  }
  if (error == EXDEV) {
    copyThenDelete(from, to);
    return;
  }
  raiseMoveError(error, from, to);
}

bool linkOrMove(const std::string& from, const std::string& to) {
  // linkat without AT_SYMLINK_FOLLOW: a symbolic link gets the name itself.
  if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) == 0) return true;
  const int error = errno;
  if (!refusesHardLinks(error)) raiseMoveError(error, from, to);
  moveFile(from, to);
  return false;
}

}  // namespace vusk
