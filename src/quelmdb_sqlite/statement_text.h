// Statements and their texts: "?" placeholders replaced by quoted SQL
// literals, and the adapter's own error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/errors.h"

namespace vusk {

// The adapter's own error: more "?" than arguments, or a connection that
// is not open. Not an IOError.
VUSK_ERROR_TYPE(DbError, CatchableError);

// The text of one statement; each "?" byte in it is a placeholder.
struct SqlQuery {
  std::string text;
};

// The argument texts of a statement, used in order.
using Args = std::vector<std::string>;

// The message of the DbError raised when a "?" has no argument left
// (80 characters: the two backslashes belong to the message).
inline constexpr std::string_view kPlaceholderMessage =
    "The number of \\\"?\\\" given exceeds the number of parameters present in the query.";

// Returns an SqlQuery holding a copy of text.
SqlQuery sql(std::string_view text);

// Returns text between single quotes, each inner single quote doubled.
std::string dbQuote(std::string_view text);
// Returns the statement text with each "?" replaced by dbQuote of the next
// argument; unused arguments are ignored. Raises the placeholder DbError
// when a "?" is met after the last argument.
std::string dbFormat(const SqlQuery& query, const Args& args);
// Raises a new DbError carrying message.
[[noreturn]] void dbError(std::string message);

}  // namespace vusk
