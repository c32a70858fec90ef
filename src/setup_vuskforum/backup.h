// Moving an existing file aside under "<path>.<unix seconds>".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vusk {

// Nothing happens unless a regular file stands at path. With contents
// equal to the file's bytes, prints "Not backing up because new file is
// the same." and leaves it; otherwise prints
// "<path> already exists. Moving to <backup name>" and moves it there.
void backup(const std::string& path, const std::optional<std::string>& contents = std::nullopt);

// The current working directory (OSError when it cannot be read), and
// "<dir>/<name>" (one "/" also when dir is "/").
std::string currentDir();
std::string joinPath(std::string_view dir, std::string_view name);

}  // namespace vusk
