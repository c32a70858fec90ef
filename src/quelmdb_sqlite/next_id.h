// The next free row id of a table.
#pragma once

#include <cstdint>
#include <string_view>

#include "quelmdb_sqlite/adapter.h"

namespace vusk {

// Returns the next free row id of a table: one more than the value of
// "SELECT max(id) FROM <table>" sent through the connection's client, or
// 1 when no row or no readable integer comes back. The query's errors
// pass unchanged; ValueError when the largest id is already 2^63 - 1.
std::int64_t nextId(DbConn& db, std::string_view table);

}  // namespace vusk
