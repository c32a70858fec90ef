// SQL-connection operations over the blocking wire client: open from a
// connection text, statements with "?" placeholders replaced by quoted
// SQL literals, all rows / first row / first value, the next free id,
// close. The adapter holds no SQL engine: every statement is one request
// to the server.
//
// The adapter catches and wraps nothing: errors of the client reach the
// caller with their own type and message.
#pragma once

#include "quelmdb_sqlite/adapter.h"
#include "quelmdb_sqlite/next_id.h"
#include "quelmdb_sqlite/statement_text.h"
