#include "setup_vuskforum/forum_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/errors.h"
#include "setup_vuskforum/backup.h"
#include "setup_vuskforum/json_text.h"

namespace vusk {

namespace {

// A temporary file that is removed again unless it was renamed into place.
class TemporaryFile {
 public:
  // Creates "<dir>/.<name>.XXXXXX" beside path, readable and writable by
  // its owner only; IOError "cannot open: <path>" when it cannot.
  explicit TemporaryFile(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    name_ = joinPath(dir, "." + name + ".XXXXXX");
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

  // Writes all of text and flushes it to disk; IOError on failure.
  void writeAll(std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t put = ::write(fd_, text.data() + done, text.size() - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        throw IOError(errnoMessage(errno));
      }
      if (put == 0) throw IOError("cannot write string to file");
      done += static_cast<std::size_t>(put);
    }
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

// Replaces the file at path by one holding exactly text. Written beside it
// and renamed over it, so that a crash or a full disk leaves the old file
// or the new one, never part of one.
void writeFileReplacing(const std::string& path, std::string_view text) {
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    throw IOError("cannot open: " + path);
  }
  TemporaryFile file(path);
  file.writeAll(text);
  file.renameTo(path);
}

}  // namespace

std::string configText(std::string_view name, std::string_view title, std::string_view hostname,
                       const RecaptchaKeys& recaptcha, const SmtpSettings& smtp, bool isDev,
                       std::string_view dbPath, std::string_view ga) {
  std::vector<JsonMember> members = {
      {"name", jsonString(name)},
      {"title", jsonString(title)},
      {"hostname", jsonString(hostname)},
      {"recaptchaSiteKey", jsonString(recaptcha.siteKey)},
      {"recaptchaSecretKey", jsonString(recaptcha.secretKey)},
      {"smtpAddress", jsonString(smtp.address)},
      {"smtpUser", jsonString(smtp.user)},
      {"smtpPassword", jsonString(smtp.password)},
      {"smtpFromAddr", jsonString(smtp.fromAddr)},
      {"smtpTls", jsonBool(smtp.tls)},
      {"isDev", jsonBool(isDev)},
      {"dbPath", jsonString(dbPath)},
  };
  if (!ga.empty()) members.push_back({"ga", jsonString(ga)});
  return prettyObject(members);
}

void initialiseConfig(std::string_view name, std::string_view title, std::string_view hostname,
                      const RecaptchaKeys& recaptcha, const SmtpSettings& smtp, bool isDev,
                      std::string_view dbPath, std::string_view ga) {
  const std::string path = joinPath(currentDir(), "forum.json");
  const std::string text = configText(name, title, hostname, recaptcha, smtp, isDev, dbPath, ga);
  backup(path, text);
  writeFileReplacing(path, text);
}

}  // namespace vusk
