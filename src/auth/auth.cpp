#include "auth/auth.h"

#include <crypt.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/errors.h"

namespace vusk {

namespace {

constexpr char bcryptPrefix[] = "$2a$";
constexpr int bcryptCost = 8;
constexpr std::size_t bcryptSaltLength = 29;  // "$2a$08$" and 22 characters
constexpr std::size_t bcryptHashLength = 60;

// Returns n bytes from the kernel's random source; OSError on failure.
std::string randomBytes(std::size_t n) {
  std::string buffer(n, '\0');
  std::size_t filled = 0;
  while (filled < n) {
    const ssize_t got = ::getrandom(buffer.data() + filled, n - filled, 0);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      raiseOSError(errno);
    }
    // A large request may be served in parts; ask again for the rest.
    filled += static_cast<std::size_t>(got);
  }
  return buffer;
}

// Returns a new bcrypt salt text for cost 8 ("$2a$08$" and 22 characters).
std::string newBcryptSalt() {
  char setting[CRYPT_GENSALT_OUTPUT_SIZE] = {};
  errno = 0;
  // With a fixed valid prefix and cost the only way this fails is the
  // library's own random source, an OS failure like that of devRandomSalt.
  if (crypt_gensalt_rn(bcryptPrefix, bcryptCost, nullptr, 0, setting, sizeof setting) == nullptr ||
      setting[0] == '*') {
    raiseOSError(errno);
  }
  std::string salt = setting;
  check(salt.size() == bcryptSaltLength && salt.starts_with("$2a$08$"),
        "bcrypt made a salt of 29 characters beginning \"$2a$08$\"");
  return salt;
}

}  // namespace

std::string devRandomSalt(std::size_t n) {
  std::string salt;
  if (n == 0) return salt;
  for (const char byte : randomBytes(n)) {
    const auto value = static_cast<unsigned char>(byte);
    if (value >= 32 && value <= 126) salt.push_back(byte);
  }
  return salt;
}

std::string makeSalt(std::size_t n) { return devRandomSalt(n); }

std::string md5Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int digestLength = 0;
  // An empty view may hold a null pointer; the digest wants a valid one.
  const char* data = bytes.empty() ? "" : bytes.data();
  const int ok = EVP_Digest(data, bytes.size(), digest, &digestLength, EVP_md5(), nullptr);
  // Fails only when the crypto library offers no MD5 at all (a provider
  // configuration without it), which the stored password form cannot do without.
  check(ok == 1 && digestLength == 16, "the MD5 digest is available");
  static constexpr char hexDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digestLength);
  for (unsigned int i = 0; i < digestLength; ++i) {
    hex.push_back(hexDigits[digest[i] >> 4]);
    hex.push_back(hexDigits[digest[i] & 0x0F]);
  }
  return hex;
}

std::string makePassword(std::string_view password, std::string_view salt,
                         std::string_view existingHash) {
  const std::string setting = existingHash.empty() ? newBcryptSalt() : std::string(existingHash);
  std::string keyInput(salt);
  keyInput += md5Hex(password);
  const std::string key = md5Hex(keyInput);

  // Zeroed as the library requires before first use; too large for the stack.
  auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_rn(key.c_str(), setting.c_str(), data.get(), sizeof *data);
  // Our own salts are always accepted, so a refusal means existingHash was
  // no bcrypt text; a failure marker must never be stored as a password.
  check(hash != nullptr && hash[0] != '*' && std::strlen(hash) == bcryptHashLength,
        "bcrypt accepted the salt text and returned 60 characters");
  return hash;
}

}  // namespace vusk
