/*
 * Checks the text side of the adapter without a server: dbQuote wraps a text in single quotes,
 * dbFormat puts quoted arguments in place of question marks, and a DbError reports a shortage of
 * arguments. The last test fixes where DbError stands among the exception types.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "quelmdb_sqlite/quelmdb_sqlite.h"

namespace vusk {
namespace {

// A raw string, so the two backslashes are part of the message and of its 80 bytes.
const std::string kPlaceholder =
    R"(The number of \"?\" given exceeds the number of parameters present in the query.)";

TEST(DbQuoteTest, DoublesOnlySingleQuotes) {
  EXPECT_EQ(dbQuote(""), "''");
  EXPECT_EQ(dbQuote("plain"), "'plain'");
  EXPECT_EQ(dbQuote("it's"), "'it''s'");
  // Two quotes become four, and the enclosing pair makes six.
  EXPECT_EQ(dbQuote("''"), "''''''");
  // The length is given because the text holds a NUL, where construction from the bare literal
  // would stop.
  const std::string raw("\\\"?\0\x01\xff", 6);
  EXPECT_EQ(dbQuote(raw), "'" + raw + "'");
}

struct FormatCase {
  std::string statement;
  Args args;
  std::optional<std::string> sent;  // nullopt: the placeholder DbError
};

class DbFormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(DbFormatTest, ReplacesEachPlaceholderOnce) {
  const FormatCase& c = GetParam();
  if (c.sent) {
    EXPECT_EQ(dbFormat(sql(c.statement), c.args), *c.sent);
    return;
  }
  try {
    dbFormat(sql(c.statement), c.args);
    FAIL() << "no error for \"" << c.statement << "\"";
  } catch (const DbError& e) {
    EXPECT_EQ(e.message(), kPlaceholder);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, DbFormatTest,
                         ::testing::Values(FormatCase{"SELECT ?", {"it's"}, "SELECT 'it''s'"},
                                           FormatCase{"SELECT ?", {""}, "SELECT ''"},
                                           FormatCase{"SELECT '?'", {"x"}, "SELECT ''x''"},
                                           FormatCase{"? ?", {"?", "b"}, "'?' 'b'"},
                                           FormatCase{"SELECT 1", {"a", "b"}, "SELECT 1"},
                                           FormatCase{"SELECT 1;", {}, "SELECT 1;"},
                                           FormatCase{"", {}, ""},
                                           FormatCase{"??", {"'", "?"}, "'''''?'"},
                                           FormatCase{"? ?", {"a"}, std::nullopt},
                                           FormatCase{"?", {}, std::nullopt}));

TEST(DbErrorTest, PlaceholderMessageHasItsBackslashes) {
  EXPECT_EQ(kPlaceholder.size(), 80u);
  EXPECT_EQ(std::string(kPlaceholderMessage), kPlaceholder);
}

TEST(DbErrorTest, StandsBesideIOErrorNotBelowIt) {
  bool caughtAsIOError = false;
  try {
    // The inner handler would take the exception if DbError derived from IOError. The flag records
    // that it does not, and the outer handler takes it as a CatchableError.
    try {
      dbError("boom");
    } catch (const IOError&) {
      caughtAsIOError = true;
    }
  } catch (const CatchableError& e) {
    EXPECT_STREQ(e.typeName(), "DbError");
    EXPECT_EQ(e.message(), "boom");
  }
  EXPECT_FALSE(caughtAsIOError);

  // The general handler takes an IOError just the same.
  bool caughtIOError = false;
  try {
    throw IOError("Connection closed");
  } catch (const CatchableError&) {
    caughtIOError = true;
  }
  EXPECT_TRUE(caughtIOError);
}

}  // namespace
}  // namespace vusk
