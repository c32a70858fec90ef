#include <openssl/evp.h>

#include "auth/auth.h"
#include "common/errors.h"

namespace vusk {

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

}  // namespace vusk
