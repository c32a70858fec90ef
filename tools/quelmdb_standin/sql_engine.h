// The SQL engine behind the stand-in server: one SQLite database, shared
// by every connection, that runs the SQL texts of query requests and
// describes the outcome as the server will answer it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quelmdb_client/wire_kinds.h"

struct sqlite3;

namespace vusk {

// The answer of a statement that yields rows (whether or not it found any).
struct ResultRows {
  std::vector<std::string> columnNames;
  // Per column: the kind of its first non-NULL value; for a column of
  // NULLs only, or with no row, the kind its declared type suggests.
  std::vector<FieldKind> columnKinds;
  std::uint32_t rowCount = 0;
  Bytes encodedRows;  // the rows as typed values, as on the wire
};

// The answer of any other statement: the rows it inserted, changed or
// deleted itself (0 for a statement that changes no row, such as CREATE).
struct ChangeCount {
  std::uint32_t changes = 0;
};

// A statement that SQLite refused: its primary result code and message.
struct SqlFailure {
  std::uint32_t code = 0;
  std::string message;
};

using SqlAnswer = std::variant<ResultRows, ChangeCount, SqlFailure>;

// Result sets whose encoded rows would grow past this are refused: the
// client refuses replies of more than 1 GiB anyway.
inline constexpr std::size_t kMaxResultBytes = std::size_t{1} << 30;

struct SqlEngineLimits {
  // A statement still running after this long is interrupted and fails
  // with SQLITE_INTERRUPT; 0 for no limit.
  std::chrono::seconds statementTime{0};
  // Result sets whose encoded rows would grow past this are refused, and
  // no single text or blob may grow past it (or SQLite's own lower bound).
  std::size_t resultBytes = kMaxResultBytes;
};

// The answer given when memory runs out while a statement is answered:
// SQLite's own code and message for it.
SqlFailure outOfMemoryFailure();

class SqlEngine {
 public:
  // Opens (creating it when missing) the SQLite file at `path`, or a
  // private in-memory database when `path` is empty, and adds NOW().
  // Statements that would open or create another database file (ATTACH,
  // VACUUM INTO) fail with SQLITE_AUTH. Raises IOError "cannot open
  // database <path>: <reason>".
  explicit SqlEngine(const std::string& path, SqlEngineLimits limits = {});
  ~SqlEngine();
  SqlEngine(const SqlEngine&) = delete;
  SqlEngine& operator=(const SqlEngine&) = delete;

  // Runs every statement of `sqlText` in turn and returns the answer of
  // the last one; stops at the first that fails and returns its failure
  // (the statements before it stay done). A text with no statement
  // answers ChangeCount 0; a text holding a NUL byte is refused whole,
  // and a statement holding a parameter ("?", ":name", ...) is refused.
  SqlAnswer run(std::string_view sqlText);

  // Makes the running statement, if any, and every later one fail with
  // SQLITE_INTERRUPT. Safe to call from any thread.
  void requestStop() noexcept { stopRequested_.store(true, std::memory_order_relaxed); }

 private:
  // SQLite's progress handler: a non-zero return interrupts the statement.
  static int interruptWhenDue(void* engine) noexcept;
  // Sets the deadline of the statement about to be prepared and run.
  void startClock() noexcept;
  // Returns `failure`, its message saying so when the time limit ended it.
  SqlFailure explained(SqlFailure failure) const;

  sqlite3* db_ = nullptr;
  SqlEngineLimits limits_;
  std::chrono::steady_clock::time_point deadline_;  // of the running statement
  bool timedOut_ = false;                           // the handler interrupted it for its time
  std::atomic<bool> stopRequested_{false};
};

// Returns the current UTC time as "YYYY-MM-DD HH:MM:SS", the text of NOW().
std::string utcNowText();

}  // namespace vusk
