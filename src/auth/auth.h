// Per-account salts and the stored password form of an account.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vusk {

// Draws n bytes from the operating system's random source and keeps those
// from 32 to 126, in order: a text of 0 to n printable characters.
// OSError when the random source fails.
std::string devRandomSalt(std::size_t n);

// The salt of a new account: devRandomSalt(n).
std::string makeSalt(std::size_t n);

// The MD5 digest of the bytes as 32 lower-case hexadecimal digits.
std::string md5Hex(std::string_view bytes);

// bcrypt ("$2a$", cost 8) of md5Hex(salt + md5Hex(password)); the bcrypt
// salt is taken from existingHash when that is not empty, else drawn new.
// Returns 60 characters.
std::string makePassword(std::string_view password, std::string_view salt,
                         std::string_view existingHash = {});

}  // namespace vusk
