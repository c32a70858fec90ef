// The decoded answer of one statement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vusk {

struct QueryResult {
  std::vector<std::string> columns;
  std::vector<std::string> columnTypes;
  std::vector<std::vector<std::string>> rows;
  std::int64_t rowCount = 0;
  std::int64_t affectedRows = 0;
};

}  // namespace vusk
