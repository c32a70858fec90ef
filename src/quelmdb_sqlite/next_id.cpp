#include "quelmdb_sqlite/next_id.h"

#include <limits>
#include <string>

#include "common/errors.h"
#include "quelmdb_sqlite/integer_parse.h"

namespace vusk {

std::int64_t nextId(DbConn& db, std::string_view table) {
  std::string text = "SELECT max(id) FROM ";
  text.append(table);
  // Straight to the client: no "?" substitution and no test of the mark.
  const QueryResult result = vusk::query(*db.client, text);
  if (result.rows.empty() || result.rows.front().empty()) return 1;

  const std::string& value = result.rows.front().front();
  std::int64_t largest = 0;
  try {
    largest = parseInteger(value);
  } catch (const ValueError&) {
    // NULL arrives as the empty text; it and every other unreadable value
    // mean that no id is taken yet as far as this lookup can tell.
    return 1;
  }
  if (largest == std::numeric_limits<std::int64_t>::max()) {
    throw ValueError("no next id: largest id of " + std::string(table) + " is " +
                     std::to_string(largest));
  }
  return largest + 1;
}

}  // namespace vusk
