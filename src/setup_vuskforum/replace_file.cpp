#include "setup_vuskforum/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/descriptor_io.h"
#include "common/errors.h"
#include "setup_vuskforum/backup.h"
#include "setup_vuskforum/file_system.h"

namespace vusk {

namespace {

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A temporary file that is removed again unless it was renamed into place.
class TemporaryFile {
 public:
  // Creates "<dir>/.<name>.XXXXXX" beside path, readable and writable by
  // its owner only; IOError "cannot open: <path>" when it cannot.
  explicit TemporaryFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    name_ = joinPath(directoryOf(path), "." + name + ".XXXXXX");
    fd_ = ::mkostemp(name_.data(), O_CLOEXEC);
    if (fd_ < 0) throw IOError("cannot open: " + path);
    // The file holds secrets; whatever the umask, only the owner reads it.
    (void)::fchmod(fd_, 0600);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!name_.empty()) ::unlink(name_.c_str());
  }

  // Gives the file the owner, group and permission bits of old, as far as
  // they can be set. Each failure leaves it narrower: a group that cannot
  // be set takes the group bits with it, and a mode that cannot be set
  // stays 0600.
  void takeAttributesOf(const struct stat& old) {
    mode_t mode = old.st_mode & 0777;
    if (::fchown(fd_, old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd_, static_cast<uid_t>(-1), old.st_gid) != 0) {
      mode &= ~static_cast<mode_t>(070);
    }
    (void)::fchmod(fd_, mode);
  }

  // Writes all of text, flushes it to disk and closes the file; IOError on
  // failure.
  void writeAndClose(std::string_view text) {
    const int error = writeAll(fd_, text);
    if (error == kNothingWritten) throw IOError("cannot write string to file");
    if (error != 0) throw IOError(errnoMessage(error));
    if (::fsync(fd_) != 0) throw IOError(errnoMessage(errno));
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) throw IOError(errnoMessage(errno));
  }

  // Puts the file in path's place; IOError "cannot open: <path>" on failure.
  void renameTo(const std::string& path) {
    if (::rename(name_.c_str(), path.c_str()) != 0) throw IOError("cannot open: " + path);
    name_.clear();
  }

 private:
  std::string name_;
  int fd_ = -1;
};

// Flushes the directory's entries to disk, so that a rename in it lasts.
void syncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw IOError(errnoMessage(errno));
  const int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (error != 0) throw IOError(errnoMessage(error));
}

}  // namespace

void replaceFile(const std::string& path, std::string_view text) {
  struct stat old;
  const bool exists = ::stat(path.c_str(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) throw IOError("cannot open: " + path);
  const bool replacesFile = exists && S_ISREG(old.st_mode);
  if (replacesFile && reportIfSame(path, text)) return;

  TemporaryFile file(path);
  if (replacesFile) file.takeAttributesOf(old);
  file.writeAndClose(text);
  if (replacesFile) {
    const std::string backupName = announceBackup(path);
    const bool linked = linkOrMove(path, backupName);
    try {
      file.renameTo(path);
    } catch (const IOError&) {
      // The old file still has its own name: the backup name is not needed.
      if (linked) ::unlink(backupName.c_str());
      throw;
    }
  } else {
    file.renameTo(path);
  }
  syncDirectory(directoryOf(path));
}

}  // namespace vusk
