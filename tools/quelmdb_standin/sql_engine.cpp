#include "sql_engine.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <ctime>
#include <memory>
#include <new>
#include <optional>

#include "common/errors.h"
#include "value_encoding.h"

namespace vusk {

namespace {

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

SqlFailure lastFailure(sqlite3* db) {
  return SqlFailure{static_cast<std::uint32_t>(sqlite3_errcode(db)), sqlite3_errmsg(db)};
}

SqlFailure tooBig(std::string message) { return SqlFailure{SQLITE_TOOBIG, std::move(message)}; }

bool containsWord(const std::string& upperText, std::string_view word) {
  return upperText.find(word) != std::string::npos;
}

// SQLite's own affinity rules decide what a declared type holds; NUMERIC
// columns of this system's schemas ("string", "datetime", "varbin") hold
// mostly text, so they name fkString.
FieldKind kindOfDeclaredType(const char* declaredType) {
  if (declaredType == nullptr || *declaredType == '\0') return FieldKind::fkNull;
  std::string upper(declaredType);
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (containsWord(upper, "INT")) return FieldKind::fkInt64;
  if (containsWord(upper, "CHAR") || containsWord(upper, "CLOB") || containsWord(upper, "TEXT")) {
    return FieldKind::fkString;
  }
  if (containsWord(upper, "BLOB")) return FieldKind::fkBytes;
  if (containsWord(upper, "REAL") || containsWord(upper, "FLOA") || containsWord(upper, "DOUB")) {
    return FieldKind::fkFloat64;
  }
  return FieldKind::fkString;
}

// Returns the bytes that the column's value of the current row, of
// SQLite type `type`, takes on the wire. Asks SQLite only for the length,
// so that a large zeroblob is not built just to be refused.
std::size_t encodedValueSize(sqlite3_stmt* statement, int column, int type) {
  switch (type) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
      return 9;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
      return 5 + static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
    default:
      return 1;
  }
}

// Appends the column's value of the current row, of SQLite type `type`;
// returns its kind.
FieldKind appendColumnValue(Bytes& out, sqlite3_stmt* statement, int column, int type) {
  switch (type) {
    case SQLITE_INTEGER:
      appendInt64Value(out, sqlite3_column_int64(statement, column));
      return FieldKind::fkInt64;
    case SQLITE_FLOAT:
      appendFloat64Value(out, sqlite3_column_double(statement, column));
      return FieldKind::fkFloat64;
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
      appendStringValue(out, text == nullptr ? std::string_view() : std::string_view(text, size));
      return FieldKind::fkString;
    }
    case SQLITE_BLOB: {
      const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
      appendBytesValue(out, blob == nullptr ? std::span<const std::uint8_t>()
                                            : std::span<const std::uint8_t>(blob, size));
      return FieldKind::fkBytes;
    }
    default:
      appendNullValue(out);
      return FieldKind::fkNull;
  }
}

SqlAnswer collectRows(sqlite3* db, sqlite3_stmt* statement, int columnCount,
                      std::size_t maxResultBytes) {
  ResultRows rows;
  std::vector<std::optional<FieldKind>> valueKinds(static_cast<std::size_t>(columnCount));
  for (int column = 0; column < columnCount; ++column) {
    const char* name = sqlite3_column_name(statement, column);
    rows.columnNames.emplace_back(name == nullptr ? "" : name);
  }
  int status;
  while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
    if (rows.rowCount == UINT32_MAX) return tooBig("result set has too many rows for one reply");
    for (int column = 0; column < columnCount; ++column) {
      // Tested before each value, not after each row: one row of many
      // large values would otherwise exhaust memory before the test.
      const int type = sqlite3_column_type(statement, column);
      if (encodedValueSize(statement, column, type) > maxResultBytes - rows.encodedRows.size()) {
        return tooBig("result set exceeds " + std::to_string(maxResultBytes) + " bytes");
      }
      const FieldKind kind = appendColumnValue(rows.encodedRows, statement, column, type);
      auto& seen = valueKinds[static_cast<std::size_t>(column)];
      if (!seen && kind != FieldKind::fkNull) seen = kind;
    }
    ++rows.rowCount;
  }
  if (status != SQLITE_DONE) return lastFailure(db);
  for (int column = 0; column < columnCount; ++column) {
    const auto& seen = valueKinds[static_cast<std::size_t>(column)];
    rows.columnKinds.push_back(
        seen ? *seen : kindOfDeclaredType(sqlite3_column_decltype(statement, column)));
  }
  return rows;
}

SqlAnswer runStatement(sqlite3* db, sqlite3_stmt* statement, std::size_t maxResultBytes) {
  const int columnCount = sqlite3_column_count(statement);
  if (columnCount > 0) return collectRows(db, statement, columnCount, maxResultBytes);
  // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE,
  // so a CREATE after an INSERT would repeat it: count only when this
  // statement changed something.
  const sqlite3_int64 totalBefore = sqlite3_total_changes64(db);
  int status;
  while ((status = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  if (status != SQLITE_DONE) return lastFailure(db);
  if (sqlite3_total_changes64(db) == totalBefore) return ChangeCount{0};
  const sqlite3_int64 changes = sqlite3_changes64(db);
  return ChangeCount{static_cast<std::uint32_t>(std::clamp<sqlite3_int64>(changes, 0, UINT32_MAX))};
}

// Called from SQLite's C frames, which an exception must not cross.
void nowFunction(sqlite3_context* context, int, sqlite3_value**) noexcept {
  try {
    const std::string text = utcNowText();
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(context);
  }
}

// Refuses every ATTACH but the one that a plain VACUUM makes internally,
// which alone names no file: the others would open or create database
// files wherever the server's user may write (VACUUM INTO attaches its
// target the same way). A name that is an expression arrives as null.
int refuseOtherFiles(void*, int action, const char* fileName, const char*, const char*,
                     const char*) noexcept {
  if (action != SQLITE_ATTACH) return SQLITE_OK;
  return fileName != nullptr && *fileName == '\0' ? SQLITE_OK : SQLITE_DENY;
}

// SQLite's progress handler runs after every this many steps of its
// virtual machine: often enough to stop within milliseconds, rarely
// enough that reading the clock costs nothing measurable.
constexpr int kStepsBetweenChecks = 1000;

}  // namespace

std::string utcNowText() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  return std::string(text, length);
}

SqlFailure outOfMemoryFailure() { return SqlFailure{SQLITE_NOMEM, "out of memory"}; }

SqlEngine::SqlEngine(const std::string& path, SqlEngineLimits limits) : limits_(limits) {
  const std::string name = path.empty() ? ":memory:" : path;
  const int status =
      sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (status != SQLITE_OK) {
    const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(status);
    sqlite3_close(db_);
    throw IOError("cannot open database " + name + ": " + reason);
  }
  if (sqlite3_create_function_v2(db_, "NOW", 0, SQLITE_UTF8, nullptr, nowFunction, nullptr, nullptr,
                                 nullptr) != SQLITE_OK) {
    const std::string reason = sqlite3_errmsg(db_);
    sqlite3_close(db_);
    throw IOError("cannot add NOW() to database " + name + ": " + reason);
  }
  sqlite3_set_authorizer(db_, refuseOtherFiles, nullptr);
  sqlite3_progress_handler(db_, kStepsBetweenChecks, interruptWhenDue, this);
  // A single function call (a huge printf or randomblob) runs between two
  // checks of the handler; this bounds how long it can take. SQLite keeps
  // the lower of this and its own compiled-in bound.
  sqlite3_limit(db_, SQLITE_LIMIT_LENGTH,
                static_cast<int>(std::min<std::size_t>(limits_.resultBytes, INT_MAX)));
}

int SqlEngine::interruptWhenDue(void* engine) noexcept {
  auto& self = *static_cast<SqlEngine*>(engine);
  if (self.stopRequested_.load(std::memory_order_relaxed)) return 1;
  if (std::chrono::steady_clock::now() < self.deadline_) return 0;
  self.timedOut_ = true;
  return 1;
}

SqlEngine::~SqlEngine() { sqlite3_close(db_); }

SqlAnswer SqlEngine::run(std::string_view sqlText) {
  // SQLite reads a statement only up to a NUL byte and would drop the
  // rest of the text without a word.
  if (sqlText.find('\0') != std::string_view::npos) {
    return SqlFailure{SQLITE_ERROR, "SQL text contains a NUL byte"};
  }
  if (sqlText.size() > static_cast<std::size_t>(INT_MAX)) return tooBig("SQL text is too long");
  SqlAnswer answer = ChangeCount{0};
  const char* next = sqlText.data();
  const char* const end = next + sqlText.size();
  while (next < end) {
    startClock();
    sqlite3_stmt* prepared = nullptr;
    const char* tail = nullptr;
    const int status =
        sqlite3_prepare_v2(db_, next, static_cast<int>(end - next), &prepared, &tail);
    const StatementHandle statement(prepared);
    if (status != SQLITE_OK) return explained(lastFailure(db_));
    if (tail == nullptr || tail <= next) break;
    next = tail;
    if (!statement) continue;  // only blanks or comments were left
    // The wire carries no parameter values, and SQLite would quietly run
    // an unbound "?" as NULL: a placeholder that the client failed to
    // replace must show as an error, not as a stored NULL.
    if (sqlite3_bind_parameter_count(statement.get()) > 0) {
      return SqlFailure{SQLITE_ERROR, "SQL text holds an unbound parameter"};
    }
    answer = runStatement(db_, statement.get(), limits_.resultBytes);
    if (auto* failure = std::get_if<SqlFailure>(&answer)) return explained(std::move(*failure));
  }
  return answer;
}

void SqlEngine::startClock() noexcept {
  timedOut_ = false;
  deadline_ = limits_.statementTime.count() == 0
                  ? std::chrono::steady_clock::time_point::max()
                  : std::chrono::steady_clock::now() + limits_.statementTime;
}

SqlFailure SqlEngine::explained(SqlFailure failure) const {
  // SQLite's own messages, "interrupted" and "not authorized", would not
  // say why.
  if (failure.code == SQLITE_INTERRUPT && timedOut_) {
    failure.message = "statement interrupted after the time limit of " +
                      std::to_string(limits_.statementTime.count()) + " s";
  } else if (failure.code == SQLITE_AUTH) {
    failure.message = "not authorized: the server opens no database file but its own";
  }
  return failure;
}

}  // namespace vusk
