#include "frontend/user.h"

#include <array>

namespace vusk {

std::string_view rankName(std::uint8_t value) noexcept {
  // Indexed by the rank's value; the names are stored in account rows.
  static constexpr std::array<std::string_view, 9> names = {
      "AutoSpammer",      "Spammer", "Moderated", "Troll", "Banned",
      "EmailUnconfirmed", "User",    "Moderator", "Admin",
  };
  return value < names.size() ? names[value] : std::string_view{};
}

}  // namespace vusk
