/*
 * Turns a statement and its argument texts into one SQL text in a single pass, quoting each
 * argument as it is spliced in.
 */
#include "quelmdb_sqlite/statement_text.h"

namespace vusk {

SqlQuery sql(std::string_view text) { return SqlQuery{std::string(text)}; }

std::string dbQuote(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted.push_back('\'');
  for (const char c : text) {
    // A quote inside the text is written twice so that it does not end the literal: it's becomes
    // 'it''s'.
    if (c == '\'') quoted.push_back('\'');
    quoted.push_back(c);
  }
  quoted.push_back('\'');
  return quoted;
}

std::string dbFormat(const SqlQuery& query, const Args& args) {
  std::string formatted;
  formatted.reserve(query.text.size());
  std::size_t nextArg = 0;
  for (const char c : query.text) {
    if (c != '?') {
      formatted.push_back(c);
      continue;
    }
    // Tested before args is indexed, so a surplus "?" raises instead of reading past the end.
    if (nextArg == args.size()) dbError(std::string(kPlaceholderMessage));
    // Inserted arguments are appended whole and never scanned again.
    formatted += dbQuote(args[nextArg]);
    ++nextArg;
  }
  return formatted;
}

void dbError(std::string message) { throw DbError(std::move(message)); }

}  // namespace vusk
