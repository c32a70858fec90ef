// Two upper-case hex digits for a byte, as the escapes of every text this
// system writes spell them.
#pragma once

#include <string>

namespace vusk {

inline void appendUpperHex(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out.push_back(kDigits[byte >> 4]);
  out.push_back(kDigits[byte & 0x0F]);
}

}  // namespace vusk
