/*
 * Checks that rankName gives the values 0 to 8 their names and an empty text to the sampled values
 * above them, up to 255, the largest a std::uint8_t holds.
 */
#include "frontend/user.h"

#include <gtest/gtest.h>

#include <utility>

namespace vusk {
namespace {

TEST(RankName, NamesEveryRankAndNothingBeyond) {
  const std::pair<int, std::string_view> cases[] = {
      {0, "AutoSpammer"}, {1, "Spammer"},
      {2, "Moderated"},   {3, "Troll"},
      {4, "Banned"},      {5, "EmailUnconfirmed"},
      {6, "User"},        {7, "Moderator"},
      {8, "Admin"},       {9, ""},
      {128, ""},          {255, ""},
  };
  for (const auto& [value, name] : cases) {
    EXPECT_EQ(rankName(static_cast<std::uint8_t>(value)), name) << "value " << value;
  }
  EXPECT_EQ(rankName(UserRank::Admin), "Admin");
  EXPECT_EQ(rankName(UserRank::AutoSpammer), "AutoSpammer");
}

}  // namespace
}  // namespace vusk
