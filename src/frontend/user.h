// Account ranks of the forum.
#pragma once

#include <cstdint>
#include <string_view>

namespace vusk {

// The account ranks, in one unsigned byte; stored in account rows by name.
enum class UserRank : std::uint8_t {
  AutoSpammer = 0,
  Spammer = 1,
  Moderated = 2,
  Troll = 3,
  Banned = 4,
  EmailUnconfirmed = 5,
  User = 6,
  Moderator = 7,
  Admin = 8,
};

// Returns the rank's name ("AutoSpammer" ... "Admin"); the empty text for 9 to 255.
std::string_view rankName(std::uint8_t value) noexcept;
// Returns the name of the rank: rankName of its value.
inline std::string_view rankName(UserRank rank) noexcept {
  return rankName(static_cast<std::uint8_t>(rank));
}

}  // namespace vusk
