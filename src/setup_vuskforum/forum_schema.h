// The SQL texts of the forum's schema and default rows, in the order the
// database step sends them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vusk {

// Returns text with each "$#" in turn replaced by the next of types.
// REQUIRES: text holds exactly types.size() occurrences of "$#"
// (AssertionDefect otherwise).
std::string substituteTypes(std::string_view text, const std::vector<std::string_view>& types);

// Returns the statements sent before any account is created: tables
// category (with category 0), thread and person, and their indexes.
std::vector<std::string> schemaBeforeAccounts();

// Returns the insert of categories 1 to 4 of development and test forums.
std::string devCategoriesStatement();

// Returns the statements sent after the accounts: tables post,
// postRevision, session, postLike and report, and the post index.
std::vector<std::string> schemaAfterAccounts();

}  // namespace vusk
