// Per-account salts and the stored password form of an account.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vusk {

// Returns the bytes from 32 to 126 of n bytes drawn from the operating
// system's random source, in order: 0 to n printable characters. The
// source is not used for n = 0. OSError when the random source fails.
std::string devRandomSalt(std::size_t n);

// Returns the salt of a new account: devRandomSalt(n).
std::string makeSalt(std::size_t n);

// Returns the MD5 digest of the bytes as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view bytes);

// Returns the 60-character bcrypt text of md5Hex(salt + md5Hex(password)),
// with the bcrypt salt taken from existingHash when that is not empty, else
// a new one of cost 8 ("$2a$08$..."). OSError when no new bcrypt salt can be
// drawn. REQUIRES: existingHash is empty or a bcrypt text (AssertionDefect
// when bcrypt refuses it).
std::string makePassword(std::string_view password, std::string_view salt,
                         std::string_view existingHash = {});

}  // namespace vusk
