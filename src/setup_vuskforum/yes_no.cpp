/*
 * Reduces an answer to a lower-case word without underscores and looks that up in two fixed lists:
 * "Y_E_S" becomes "yes" and gives true, while an empty answer throws.
 */
#include "setup_vuskforum/yes_no.h"

#include <string>

#include "common/errors.h"

namespace vusk {

bool parseYesNo(std::string_view answer) {
  std::string word;
  for (const char c : answer) {
    if (c == '_') continue;
    word += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (word == "y" || word == "yes" || word == "true" || word == "1" || word == "on") return true;
  if (word == "n" || word == "no" || word == "false" || word == "0" || word == "off") return false;
  throw ValueError("cannot interpret as a bool: " + std::string(answer));
}

}  // namespace vusk
