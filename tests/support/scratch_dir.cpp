/*
 * Gives each test its own directory and moves whole files in and out of it as byte strings. Setup
 * failure raises, while file helpers record a non-fatal test failure and return.
 */
#include "scratch_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/errors.h"

namespace vusk::test {

ScratchDir::ScratchDir(const std::string& base) {
  const std::string parent = base.empty() ? std::filesystem::temp_directory_path().string() : base;
  std::string pattern = parent + "/vusk-test-XXXXXX";
  // mkdtemp replaces the six X characters inside pattern itself, so path_ is taken from it only
  // afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) raiseOSError(errno);
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::names() const {
  std::vector<std::string> result;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    result.push_back(entry.path().filename().string());
  }
  std::sort(result.begin(), result.end());
  return result;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) ADD_FAILURE() << "cannot read " << path;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes, mode_t mode) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  // Closing flushes buffered bytes, so the test below also sees late write errors.
  out.close();
  if (!out || ::chmod(path.c_str(), mode) != 0) ADD_FAILURE() << "cannot write " << path;
}

}  // namespace vusk::test
