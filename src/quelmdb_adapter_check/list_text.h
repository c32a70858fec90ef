// The printed form of lists: "@[" items joined by ", " "]", texts inside
// double quotes with control bytes, quotes and backslashes escaped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quelmdb_sqlite/quelmdb_sqlite.h"

namespace vusk {

// Returns text between double quotes, each byte written by the escape
// table (\a \b \t \n \v \f \r \e \\ \' \", \xHH for the other control
// bytes and 0x7F; bytes 0x80 to 0xFF unchanged).
std::string quotedText(std::string_view text);

// Returns the list form of a row: each text quoted.
std::string listText(const Row& row);

// Returns the list form of a list of rows: each row in its list form.
std::string listText(const std::vector<Row>& rows);

}  // namespace vusk
