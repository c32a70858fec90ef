/*
 * Runs the adapter through one connection in an order that matters, since the queries read what
 * the earlier statements stored, and hands each result on as text before the next query is sent.
 */
#include "quelmdb_adapter_check/check_sequence.h"

#include <string>

#include "quelmdb_adapter_check/list_text.h"
#include "quelmdb_sqlite/quelmdb_sqlite.h"

namespace vusk {

void runCheckSequence(std::string_view connection, const LineWriter& writeLine) {
  const DbConnRef db = open(connection, "", "", "default");
  exec(*db, sql("CREATE TABLE test_adapter (id INT PRIMARY KEY, name STRING)"));
  exec(*db, sql("INSERT INTO test_adapter (id, name) VALUES (1, 'hello')"));
  exec(*db, sql("INSERT INTO test_adapter (id, name) VALUES (2, 'world')"));

  const std::vector<Row> rows = getAllRows(*db, sql("SELECT * FROM test_adapter"));
  writeLine("All rows: " + listText(rows));

  const Row row = getRow(*db, sql("SELECT * FROM test_adapter WHERE id = 1"));
  writeLine("Row 1: " + listText(row));

  // A single value is appended as it is, without the quotes and escapes that listText puts around
  // texts.
  const std::string val = getValue(*db, sql("SELECT name FROM test_adapter WHERE id = 2"));
  writeLine("Value: " + val);

  const std::string cnt = getValue(*db, sql("SELECT count(*) FROM test_adapter"));
  writeLine("Count: " + cnt);

  close(*db);
}

}  // namespace vusk
