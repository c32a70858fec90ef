/*
 * Checks the SQL that builds a forum database, first as text and then as a server receives it. The
 * earlier tests compare the schema lists, the category inserts and the helpers with exact
 * expectations. The last test queues one reply for each statement it expects, lets createForumDb
 * talk to a scripted server and has sentStatements pick the SQL out of the received bytes. It then
 * walks the statements in order and hands each account's INSERT to expectPersonInsert, so the
 * queued replies and the checks must follow the same sequence.
 */
#include "setup_vuskforum/forum_schema.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "auth/auth.h"
#include "common/errors.h"
#include "quelmdb_client/wire_encoding.h"
#include "setup_vuskforum/forum_db.h"
#include "support/fake_server.h"

namespace vusk {
namespace {

bool endsWith(const std::string& text, std::string_view ending) {
  // The size test must come first: with a shorter text the subtraction would wrap round and
  // compare would throw std::out_of_range.
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

TEST(ForumSchemaTest, SendsTheStatementsInOrderWithTheirEndings) {
  // The table below keeps references into these two vectors, so they must be named locals that
  // outlive it; elements of temporary lists would dangle.
  const std::vector<std::string> before = schemaBeforeAccounts();
  const std::vector<std::string> after = schemaAfterAccounts();
  const struct {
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
  // at() above throws if a list is too short, so these counts are there to catch an added
  // statement that has no case.
  EXPECT_EQ(before.size(), 7u);
  EXPECT_EQ(after.size(), 6u);
  for (const auto& c : cases) {
    // substr stops at the end of the text, so a statement shorter than its start is a plain
    // mismatch. The last check in the loop also catches a type mark "$#" left unfilled.
    EXPECT_EQ(c.statement.substr(0, c.start.size()), c.start) << c.statement;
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
  EXPECT_NE(schemaAfterAccounts().at(3).find("\n  sessionKey varchar(300) not null,\n"),
            std::string::npos);
}

TEST(ForumSchemaTest, CategoryInsertsAreExact) {
  EXPECT_EQ(schemaBeforeAccounts().at(1),
            "insert into category (id, name, description, color)\n"
            "values (0, 'Unsorted', 'No category has been chosen yet.', '000000');");
  // A development run sends this after the insert above, so its ids must not reuse 0.
  EXPECT_EQ(devCategoriesStatement(),
            "insert into category (id, name, description, color)\n"
            "values (1, 'Libraries', 'Libraries and library development', '0198E1'),\n"
            "(2, 'Announcements', 'Announcements by Vusk core devs', 'FFEB3B'),\n"
            "(3, 'Fun', 'Posts that are just for fun', '00897B'),\n"
            "(4, 'Potential Issues', 'Potential Vusk compiler issues', 'E53935');");
}

TEST(ForumSchemaTest, SubstitutesEachMarkInTurnWithoutRescanning) {
  EXPECT_EQ(substituteTypes("a $# b $#c", {"x", "y"}), "a x b yc");
  // The result itself reads "$#"; a second scan would take it for a mark with no type left. Below,
  // too few and too many types both fail.
  EXPECT_EQ(substituteTypes("$#$#", {"$", "#"}), "$#");
  EXPECT_EQ(substituteTypes("no mark", {}), "no mark");
  EXPECT_THROW(substituteTypes("$# $#", {"x"}), AssertionDefect);
  EXPECT_THROW(substituteTypes("$#", {"x", "y"}), AssertionDefect);
}

TEST(ForumDbTest, DevelopmentAndTestRunsAreToldByTheFileNameAlone) {
  // The cases pin the rule: "-dev" and "-test" may run on into more letters, as in
  // "forum-devel.db", but the dash is required and capitals do not match.
  const struct {
    std::string_view fileName;
    bool devOrTest;
  } cases[] = {
      {"vuskforum-dev.db", true},  {"vuskforum-test.db", true}, {"forum-devel.db", true},
      {"x-testing", true},         {"vuskforum.db", false},     {"vuskforum-blank.db", false},
      {"vuskforum-DEV.db", false}, {"vuskforum_dev.db", false}, {"-tes", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isDevOrTestFileName(c.fileName), c.devOrTest) << c.fileName;
}

TEST(ForumDbTest, AnAccountWithoutUserNameIsAFailedCheckBeforeAnythingIsSent) {
  // No client at all: the check must come before the connection is used.
  DbConn db(nullptr);
  // Marked as open, so that a closed connection cannot be what the check trips over.
  db.connected = true;
  EXPECT_THROW(createUser(db, UserAccount{"", "pw", "a@b"}, UserRank::Admin), AssertionDefect);
}

// Returns the SQL texts of the query messages among the bytes a client sent.
std::vector<std::string> sentStatements(const Bytes& received) {
  std::vector<std::string> statements;
  std::int64_t pos = 0;
  // A message is three 32-bit fields, twelve bytes, then length bytes of payload, and each read
  // moves pos on. With a 20-byte payload the second message starts at 32. Payloads of other kinds
  // are read too, or pos would stop inside a message.
  while (pos < static_cast<std::int64_t>(received.size())) {
    const std::uint32_t kind = readUint32(received, pos);
    const std::uint32_t length = readUint32(received, pos);
    readUint32(received, pos);  // request id
    const ByteView payload = readRaw(received, pos, length);
    std::int64_t inPayload = 0;
    if (kind == static_cast<std::uint32_t>(MessageKind::mkQuery)) {
      statements.push_back(readString(payload, inPayload));
    }
  }
  return statements;
}

// Checks one account's INSERT: its text, the six quoted values in order,
// and a stored password form that belongs to password and the sent salt.
void expectPersonInsert(const std::string& statement, const std::string& id,
                        const std::string& name, const std::string& password,
                        const std::string& email, const std::string& rank) {
  const std::string head =
      "INSERT INTO person(id, name, password, email, salt, usrStatus, creation, lastOnline, "
      "previousVisitAt)\n"
      "VALUES ('" +
      id + "', '" + name + "', '";
  const std::string afterHash = "', '" + email + "', '";
  const std::string tail = "', '" + rank + "', NOW(), NOW(), NOW())";
  // The offsets below rely on this frame. A failed ASSERT leaves only this helper; the calling
  // test goes on.
  ASSERT_TRUE(statement.starts_with(head)) << statement;
  ASSERT_TRUE(statement.ends_with(tail)) << statement;
  // bcrypt's alphabet holds no quote, so the hash is the next 60 bytes.
  const std::string hash = statement.substr(head.size(), 60);
  // Finding the email right here shows that the hash is exactly 60 bytes long.
  ASSERT_EQ(statement.substr(head.size() + 60, afterHash.size()), afterHash) << statement;
  const std::size_t saltStart = head.size() + 60 + afterHash.size();
  ASSERT_GE(statement.size(), saltStart + tail.size()) << statement;
  std::string salt = statement.substr(saltStart, statement.size() - tail.size() - saltStart);
  // Undoes the doubling of quotes in the SQL text. The search resumes after the quote it keeps:
  // a''''b becomes a'''b, then a''b. Resuming on the kept quote would go on to a'b.
  for (std::size_t quote = salt.find("''"); quote != std::string::npos;
       quote = salt.find("''", quote + 1)) {
    salt.erase(quote, 1);
  }
  // A bcrypt hash begins with its own cost and salt, so passing the sent hash back in reproduces
  // it when password and salt are right.
  EXPECT_EQ(makePassword(password, salt, hash), hash) << statement;
}

TEST(ForumDbTest, SendsSchemaAccountsAndCategoriesInTheirOrder) {
  using namespace vusk::test;
  const Bytes ok = okReply();
  // max(id): NULL for the empty table, then the id just inserted.
  auto maxId = [](std::int64_t inserted) {
    // The number of accounts inserted so far is also the highest id, as ids run from 1.
    const Bytes value = inserted == 0 ? nullValue() : int64Value(inserted);
    return cat({resultSetReply({"max(id)"}, {FieldKind::fkInt64}, {{value}}), completeReply(0)});
  };
  const std::vector<std::string> before = schemaBeforeAccounts();
  const std::vector<std::string> after = schemaAfterAccounts();
  const std::pair<std::string, std::string> ranks[] = {
      {"autospammer", "AutoSpammer"},
      {"spammer", "Spammer"},
      {"moderated", "Moderated"},
      {"troll", "Troll"},
      {"banned", "Banned"},
      {"emailunconfirmed", "EmailUnconfirmed"},
      {"user", "User"},
      {"moderator", "Moderator"},
  };
  // The user name decides whether an administrator is made: an empty password still gets one, an
  // empty name does not. The quote and the "?" in the first password must not show up in the SQL,
  // which carries the hash.
  const struct {
    const char* what;
    UserAccount admin;
    bool devOrTestRun;
  } cases[] = {
      {"development run", {"root", "it's ?", "root@x"}, true},
      {"end user's forum", {"root", "", "root@x"}, false},
      {"blank forum", {}, false},
  };
  for (const auto& c : cases) {
    // One reply per statement: 7 + 2 + 16 + 1 + 6 = 32 for the development run, 7 + 2 + 6 = 15 for
    // the end user's forum, 7 + 6 = 13 for the blank one.
    std::vector<Bytes> replies(before.size(), ok);
    std::int64_t accounts = 0;
    if (!c.admin.username.empty()) {
      // An account takes two statements, the query for the highest id and the INSERT. The first
      // account passes 0 and so gets NULL.
      replies.push_back(maxId(accounts++));
      replies.push_back(ok);
    }
    if (c.devOrTestRun) {
      for (std::size_t rank = 0; rank < std::size(ranks); ++rank) {
        replies.push_back(maxId(accounts++));
        replies.push_back(ok);
      }
      replies.push_back(ok);
    }
    replies.insert(replies.end(), after.size(), ok);
    std::vector<ServerStep> script;
    for (const Bytes& reply : replies) {
      script.push_back(readMessage());
      script.push_back(sendBytes(reply));
    }
    FakeServer server(std::move(script));
    const DbConnRef db = open("127.0.0.1:" + std::to_string(server.port()), "", "", "vuskforum");
    createForumDb(*db, c.admin, c.devOrTestRun, "rank-pw");
    close(*db);
    const std::vector<std::string> sent = sentStatements(server.finish());
    // Must be an ASSERT, because the checks below index sent without a bounds check.
    ASSERT_EQ(sent.size(), replies.size()) << c.what;

    std::size_t next = 0;
    for (const std::string& statement : before) EXPECT_EQ(sent[next++], statement) << c.what;
    if (!c.admin.username.empty()) {
      EXPECT_EQ(sent[next++], "SELECT max(id) FROM person") << c.what;
      expectPersonInsert(sent[next++], "1", c.admin.username, c.admin.password, c.admin.email,
                         "Admin");
    }
    if (c.devOrTestRun) {
      // The administrator has taken id 1, so the eight ranks get 2 to 9. A development case
      // without an administrator would have to start at 1.
      std::int64_t id = 2;
      for (const auto& [username, rank] : ranks) {
        EXPECT_EQ(sent[next++], "SELECT max(id) FROM person") << c.what;
        expectPersonInsert(sent[next++], std::to_string(id++), username, "rank-pw",
                           username + "@localhost.local", rank);
      }
      EXPECT_EQ(sent[next++], devCategoriesStatement()) << c.what;
    }
    for (const std::string& statement : after) EXPECT_EQ(sent[next++], statement) << c.what;
  }
}

}  // namespace
}  // namespace vusk
