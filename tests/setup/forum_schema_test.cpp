/*
 * Checks the SQL text that sets up the forum tables, and a few rules around it, without a
 * database. Statements are compared as strings and picked by position, so their order is part of
 * what is tested: seven come before the accounts and six after. The remaining tests cover the
 * filling of type marks, the recognition of development file names and the refusal of an account
 * without a name.
 */
#include "setup_vuskforum/forum_schema.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/errors.h"
#include "setup_vuskforum/forum_db.h"

namespace vusk {
namespace {

bool endsWith(const std::string& text, std::string_view ending) {
  // The size test comes first because the unsigned subtraction would wrap around for a text
  // shorter than the ending.
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

TEST(ForumSchemaTest, SendsTheStatementsInOrderWithTheirEndings) {
  const std::vector<std::string> before = schemaBeforeAccounts();
  const std::vector<std::string> after = schemaAfterAccounts();
  const struct {
    // Refers to an element of the two vectors above, which therefore have to outlive the table and
    // stay unchanged.
    const std::string& statement;
    std::string_view start;
    std::string_view ending;
  } cases[] = {
      {before.at(0), "create table category(\n", "\n);"},
      {before.at(1), "insert into category ", "');"},
      {before.at(2), "create table thread(\n", "\n);"},
      {before.at(3), "create unique index ThreadNameIx on thread (name);", ";"},
      {before.at(4), "create table person(\n", "\n);"},
      {before.at(5), "create unique index UserNameIx on person (name);", ";"},
      {before.at(6), "create index PersonStatusIdx on person(usrStatus);", ";"},
      {after.at(0), "create table post(\n", "\n);"},
      {after.at(1), "create index PostByAuthorIdx on post(thread, author);", ";"},
      {after.at(2), "create table postRevision(\n", "\n)"},
      {after.at(3), "create table session(\n", "\n);"},
      {after.at(4), "create table postLike(\n", "\n)"},
      {after.at(5), "create table report(\n", "\n)"},
  };
  // A list that is too short has already thrown in at(), so these counts catch statements added at
  // the end without a case here.
  EXPECT_EQ(before.size(), 7u);
  EXPECT_EQ(after.size(), 6u);
  for (const auto& c : cases) {
    // substr() clips at the end of the string, so a statement shorter than its expected start
    // fails the comparison instead of throwing.
    EXPECT_EQ(c.statement.substr(0, c.start.size()), c.start) << c.statement;
    // The ending "\n)" also rejects a closing semicolon, since the last character must then be the
    // bracket.
    EXPECT_TRUE(endsWith(c.statement, c.ending)) << c.statement;
    // Sent through exec without arguments: a "?" would be a DbError.
    EXPECT_EQ(c.statement.find_first_of("?$"), std::string::npos) << c.statement;
  }
}

TEST(ForumSchemaTest, PersonTableHasItsTypesFilledIn) {
  EXPECT_EQ(schemaBeforeAccounts().at(4),
            "create table person(\n"
            "  id integer primary key,\n"
            "  name varchar(20) not null,\n"
            "  password varchar(300) not null,\n"
            "  email varchar(254) not null,\n"
            "  creation datetime not null default '1970-01-01 00:00:00',\n"
            "  salt varbin(128) not null,\n"
            "  usrStatus varchar(30) not null,\n"
            "  lastOnline datetime not null default '1970-01-01 00:00:00',\n"
            "  previousVisitAt datetime not null default '1970-01-01 00:00:00',\n"
            "  isDeleted boolean not null default 0,\n"
            "  needsPasswordReset boolean not null default 0\n"
            ");");
  // The newlines on both sides tie the match to one whole column line.
  EXPECT_NE(schemaAfterAccounts().at(3).find("\n  sessionKey varchar(300) not null,\n"), std::string::npos);
}

TEST(ForumSchemaTest, CategoryInsertsAreExact) {
  EXPECT_EQ(schemaBeforeAccounts().at(1),
            "insert into category (id, name, description, color)\n"
            "values (0, 'Unsorted', 'No category has been chosen yet.', '000000');");
  // These ids start at 1 because the row inserted above already uses 0.
  EXPECT_EQ(devCategoriesStatement(),
            "insert into category (id, name, description, color)\n"
            "values (1, 'Libraries', 'Libraries and library development', '0198E1'),\n"
            "(2, 'Announcements', 'Announcements by Vusk core devs', 'FFEB3B'),\n"
            "(3, 'Fun', 'Posts that are just for fun', '00897B'),\n"
            "(4, 'Potential Issues', 'Potential Vusk compiler issues', 'E53935');");
}

TEST(ForumSchemaTest, SubstitutesEachMarkInTurnWithoutRescanning) {
  // Only the two characters of the mark are replaced, so the "c" right behind the second one stays
  // and gives "yc".
  EXPECT_EQ(substituteTypes("a $# b $#c", {"x", "y"}), "a x b yc");
  // The first mark becomes "$" and the second "#". Together they look like a new mark, which has
  // to stay as it is.
  EXPECT_EQ(substituteTypes("$#$#", {"$", "#"}), "$#");
  EXPECT_EQ(substituteTypes("no mark", {}), "no mark");
  // The number of marks and types must agree in both directions: here one type is missing, below
  // one is left over.
  EXPECT_THROW(substituteTypes("$# $#", {"x"}), AssertionDefect);
  EXPECT_THROW(substituteTypes("$#", {"x", "y"}), AssertionDefect);
}

TEST(ForumDbTest, DevelopmentAndTestRunsAreToldByTheFileNameAlone) {
  const struct {
    std::string_view fileName;
    bool devOrTest;
  } cases[] = {
      {"vuskforum-dev.db", true},  {"vuskforum-test.db", true}, {"forum-devel.db", true},
      {"x-testing", true},         {"vuskforum.db", false},     {"vuskforum-blank.db", false},
      {"vuskforum-DEV.db", false}, {"vuskforum_dev.db", false}, {"-tes", false},
  };
  // The true cases contain "-dev" or "-test" in lower case, with more text allowed after it, as in
  // "-devel". Capitals, an underscore in place of the hyphen, or the cut-off "-tes" do not count.
  for (const auto& c : cases) EXPECT_EQ(isDevOrTestFileName(c.fileName), c.devOrTest) << c.fileName;
}

TEST(ForumDbTest, AnAccountWithoutUserNameIsAFailedCheckBeforeAnythingIsSent) {
  // No client at all: the check must come before the connection is used.
  DbConn db(nullptr);
  // Marks the connection as open, so that the empty name is what remains to be refused.
  db.connected = true;
  EXPECT_THROW(createUser(db, UserAccount{"", "pw", "a@b"}, UserRank::Admin), AssertionDefect);
}

}  // namespace
}  // namespace vusk
