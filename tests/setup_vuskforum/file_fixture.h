// File helpers, standard-output capture, a small file system and runs
// as another user for the tests of "forum.json" and backups.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "common/errors.h"
#include "support/scratch_dir.h"  // ScratchDir, readFile, writeFile

namespace vusk::test {

// Makes dir the working directory for its lifetime.
class WorkingDir {
 public:
  explicit WorkingDir(const std::string& dir) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~WorkingDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }

 private:
  std::filesystem::path previous_;
};

inline mode_t permissionBits(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// What tells one file from another, and a file from its own rewrite.
struct FileIdentity {
  std::uint64_t inode = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const FileIdentity& id) {
  return out << "inode " << id.inode << ", mtime " << id.modifiedNs << ", ctime " << id.changedNs;
}

// Of the file path names, symbolic links followed.
inline FileIdentity fileIdentity(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return {info.st_ino, info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec,
          info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec};
}

// Of the name itself: a symbolic link's own.
inline FileIdentity linkIdentity(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return {info.st_ino, info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec,
          info.st_ctim.tv_sec * 1'000'000'000LL + info.st_ctim.tv_nsec};
}

// A tmpfs of a few bytes, mounted in a mount namespace of the test
// process's own, so that the mount goes with the process however it ends
// and is never seen outside it. Needs root; check ok() before use.
class SmallTmpfs {
 public:
  explicit SmallTmpfs(std::size_t bytes) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      ADD_FAILURE() << "mount namespace: " << std::strerror(errno);
      return;
    }
    std::string pattern = "/tmp/vusk-tmpfs-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
      return;
    }
    path_ = pattern;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) ADD_FAILURE() << "mount tmpfs: " << std::strerror(errno);
  }
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  ~SmallTmpfs() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  bool ok() const { return mounted_; }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// Writes to path until the file system has no space left.
inline void fillUp(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const std::string block(4096, 'f');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  EXPECT_EQ(errno, ENOSPC);
  ::close(fd);
}

// What a run as another user printed on standard output, then the message
// and type of the error it ended with, if any.
struct ChildRun {
  int exitCode = -1;
  std::string output;
};

// Runs work in a child process under uid and gid with no supplementary
// groups: root may do anything to a file, another user may not.
inline ChildRun runAs(uid_t uid, gid_t gid, const std::function<void()>& work) {
  std::fflush(stdout);
  int ends[2];
  if (::pipe(ends) != 0) ADD_FAILURE() << "pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[0]);
    ::close(ends[1]);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(uid, uid, uid) != 0) {
      ::_exit(125);
    }
    int code = 0;
    try {
      work();
    } catch (const ProgramError& e) {
      std::printf("%s [%s]\n", e.message().c_str(), e.typeName());
      code = 1;
    }
    std::fflush(stdout);
    ::_exit(code);
  }
  ::close(ends[1]);
  ChildRun run;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0) run.output.append(buffer, got);
  ::close(ends[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

// Sends standard output (fd 1) to a pipe until finish() returns what came.
class StdoutCapture {
 public:
  StdoutCapture() {
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    int ends[2];
    if (::pipe(ends) != 0) ADD_FAILURE() << "pipe";
    readEnd_ = ends[0];
    ::dup2(ends[1], STDOUT_FILENO);
    ::close(ends[1]);
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  ~StdoutCapture() { finish(); }

  // Restores standard output; returns the bytes written meanwhile (a few
  // lines, well below the pipe's capacity).
  std::string finish() {
    if (saved_ < 0) return captured_;
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(readEnd_, buffer, sizeof buffer)) > 0) captured_.append(buffer, got);
    ::close(readEnd_);
    return captured_;
  }

 private:
  int saved_ = -1;
  int readEnd_ = -1;
  std::string captured_;
};

}  // namespace vusk::test
