// A scratch directory for a test, and whole files in it.
//
//   ScratchDir dir;
//   writeFile(dir / "forum.json", "{}");
//   ... run what reads and writes there ...
//   EXPECT_EQ(dir.names(), (std::vector<std::string>{"forum.json"}));
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vusk::test {

// A fresh directory, removed with its contents at the end.
class ScratchDir {
 public:
  // Makes the directory under base, by default under the system's
  // directory for temporary files ($TMPDIR, else /tmp). Raises OSError
  // when it cannot.
  explicit ScratchDir(const std::string& base = "");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  // Returns the path of name inside the directory.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Returns the names in the directory, sorted.
  std::vector<std::string> names() const;

 private:
  std::string path_;
};

// Returns the bytes of the file; fails the test when it cannot be read.
std::string readFile(const std::string& path);

// Creates or replaces the file with the bytes, then gives it the mode;
// fails the test when it cannot be written.
void writeFile(const std::string& path, const std::string& bytes, mode_t mode = 0644);

}  // namespace vusk::test
