/*
 * Supplies the SQL that creates the forum's tables, indexes and default categories, as lists of
 * single statements in the order they are to be run. The caller sends the first list, then inserts
 * accounts and, if wanted, the development categories, then sends the second list. Column types
 * that vary stand as marks in two of the texts and are filled in when the lists are built. Nothing
 * here talks to the database.
 */
#include "setup_vuskforum/forum_schema.h"

#include "common/errors.h"

namespace vusk {
namespace {

// Goes first, because thread has a foreign key to this table.
constexpr std::string_view kCreateCategory =
    "create table category(\n"
    "  id integer primary key,\n"
    "  name varchar(100) not null,\n"
    "  description varchar(500) not null,\n"
    "  color varchar(10) not null\n"
    ");";

// Row 0 is what the default of thread.category points to, so a thread stored without a category
// still has a valid reference.
constexpr std::string_view kInsertDefaultCategory =
    "insert into category (id, name, description, color)\n"
    "values (0, 'Unsorted', 'No category has been chosen yet.', '000000');";

// Declares its key to post before post exists; the server accepts that.
constexpr std::string_view kCreateThread =
    "create table thread(\n"
    "  id integer primary key,\n"
    "  name varchar(100) not null,\n"
    "  views integer not null,\n"
    "  modified datetime not null default '1970-01-01 00:00:00',\n"
    "  category integer not null default 0,\n"
    "  isLocked boolean not null default 0,\n"
    "  solution integer,\n"
    "  isDeleted boolean not null default 0,\n"
    "  isPinned boolean not null default 0,\n"
    "  foreign key (category) references category(id),\n"
    "  foreign key (solution) references post(id)\n"
    ");";

// Unique: a second thread with the same name is refused by the database.
constexpr std::string_view kThreadNameIndex = "create unique index ThreadNameIx on thread (name);";

// "$#": the types of name, password and email.
constexpr std::string_view kCreatePerson =
    "create table person(\n"
    "  id integer primary key,\n"
    "  name $# not null,\n"
    "  password $# not null,\n"
    "  email $# not null,\n"
    "  creation datetime not null default '1970-01-01 00:00:00',\n"
    "  salt varbin(128) not null,\n"
    "  usrStatus varchar(30) not null,\n"
    "  lastOnline datetime not null default '1970-01-01 00:00:00',\n"
    "  previousVisitAt datetime not null default '1970-01-01 00:00:00',\n"
    "  isDeleted boolean not null default 0,\n"
    "  needsPasswordReset boolean not null default 0\n"
    ");";

// createUser makes no check of its own for a name already taken; this index is what refuses the
// duplicate.
constexpr std::string_view kUserNameIndex = "create unique index UserNameIx on person (name);";
constexpr std::string_view kPersonStatusIndex =
    "create index PersonStatusIdx on person(usrStatus);";

// The ids carry on from the default row's 0, so this statement can run once per database: a second
// run would meet the primary key.
constexpr std::string_view kInsertDevCategories =
    "insert into category (id, name, description, color)\n"
    "values (1, 'Libraries', 'Libraries and library development', '0198E1'),\n"
    "(2, 'Announcements', 'Announcements by Vusk core devs', 'FFEB3B'),\n"
    "(3, 'Fun', 'Posts that are just for fun', '00897B'),\n"
    "(4, 'Potential Issues', 'Potential Vusk compiler issues', 'E53935');";

// A null replyingTo marks a post that answers no other. The thread and the author are required, so
// both rows must exist before the post does.
constexpr std::string_view kCreatePost =
    "create table post(\n"
    "  id integer primary key,\n"
    "  author integer not null,\n"
    "  ip string not null,\n"
    "  content varchar(1000) not null,\n"
    "  thread integer not null,\n"
    "  creation datetime not null default '1970-01-01 00:00:00',\n"
    "  isDeleted boolean not null default 0,\n"
    "  replyingTo integer,\n"
    "  foreign key (thread) references thread(id),\n"
    "  foreign key (author) references person(id),\n"
    "  foreign key (replyingTo) references post(id)\n"
    ");";

// With thread as the leading column, this serves searches by thread, or by thread and author
// together, but not by author alone.
constexpr std::string_view kPostByAuthorIndex =
    "create index PostByAuthorIdx on post(thread, author);";

// Several rows may share one original, so a post can have any number of revisions.
constexpr std::string_view kCreatePostRevision =
    "create table postRevision(\n"
    "  id integer primary key,\n"
    "  creation datetime not null default '1970-01-01 00:00:00',\n"
    "  original integer not null,\n"
    "  content varchar(1000) not null,\n"
    "  foreign key (original) references post(id)\n"
    ")";

// "$#": the type of sessionKey.
constexpr std::string_view kCreateSession =
    "create table session(\n"
    "  id integer primary key,\n"
    "  ip string not null,\n"
    "  sessionKey $# not null,\n"
    "  userid integer not null,\n"
    "  lastModified datetime not null default '1970-01-01 00:00:00',\n"
    "  foreign key (userid) references person(id)\n"
    ");";

constexpr std::string_view kCreatePostLike =
    "create table postLike(\n"
    "  id integer primary key,\n"
    "  author integer not null,\n"
    "  post integer not null,\n"
    "  creation datetime not null default '1970-01-01 00:00:00',\n"
    "  foreign key (author) references person(id),\n"
    "  foreign key (post) references post(id)\n"
    ")";

// Here content may be left out and is then the empty text, while kind has no default and must be
// given.
constexpr std::string_view kCreateReport =
    "create table report(\n"
    "  id integer primary key,\n"
    "  author integer not null,\n"
    "  post integer not null,\n"
    "  kind varchar(30) not null,\n"
    "  content varchar(500) not null default '',\n"
    "  foreign key (author) references person(id),\n"
    "  foreign key (post) references post(id)\n"
    ")";

constexpr std::string_view kTypeMark = "$#";

}  // namespace

// Copies the text piece by piece, putting the next type in place of each mark. For "a $# b $#"
// with "int" and "text", the marks are found at 2 and 7, the search resumes at 4 and 9, and the
// result is "a int b text".
std::string substituteTypes(std::string_view text, const std::vector<std::string_view>& types) {
  std::string result;
  std::size_t nextType = 0;
  std::size_t position = 0;
  while (true) {
    const std::size_t mark = text.find(kTypeMark, position);
    if (mark == std::string_view::npos) break;
    // Stands before the lookup, so a text with more marks than types never reads past the end of
    // the list.
    check(nextType < types.size(), "a type for each \"$#\"");
    result.append(text.substr(position, mark - position));
    result.append(types[nextType++]);
    // The search goes on in the original text, so a mark inside an inserted type would not be
    // replaced.
    position = mark + kTypeMark.size();
  }
  // Catches the opposite mismatch: one mark with two types leaves nextType at 1 against a size of
  // 2.
  check(nextType == types.size(), "a \"$#\" for each type");
  result.append(text.substr(position));
  return result;
}

// Each index follows its table, and the default category follows category. The three types fill
// name, password and email by position only, so a swap would pass the count checks and give the
// columns the wrong lengths.
std::vector<std::string> schemaBeforeAccounts() {
  return {
      std::string(kCreateCategory),
      std::string(kInsertDefaultCategory),
      std::string(kCreateThread),
      std::string(kThreadNameIndex),
      substituteTypes(kCreatePerson, {"varchar(20)", "varchar(300)", "varchar(254)"}),
      std::string(kUserNameIndex),
      std::string(kPersonStatusIndex),
  };
}

std::string devCategoriesStatement() { return std::string(kInsertDevCategories); }

// Needs person and thread from the first list. Here post leads, because its index and the
// revision, like and report tables refer to it; session depends on person alone.
std::vector<std::string> schemaAfterAccounts() {
  return {
      std::string(kCreatePost),         std::string(kPostByAuthorIndex),
      std::string(kCreatePostRevision), substituteTypes(kCreateSession, {"varchar(300)"}),
      std::string(kCreatePostLike),     std::string(kCreateReport),
  };
}

}  // namespace vusk
