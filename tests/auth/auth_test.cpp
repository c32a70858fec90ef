/*
 * Checks the digest, salt and password functions against values obtained without them: fixed MD5
 * digests, and bcrypt run directly through libxcrypt. The salts are random, so their tests check
 * range, length and variety. The password tests pin the random part by passing an existing hash or
 * a fixed bcrypt salt as the third argument.
 */
#include "auth/auth.h"

#include <crypt.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "common/errors.h"

namespace vusk {
namespace {

using namespace std::string_literals;

// A fixed bcrypt salt of cost 8, so that hashes can be compared directly.
const std::string fixedBcryptSalt = "$2a$08$abcdefghijklmnopqrstuu";

// bcrypt of key with setting, straight from libxcrypt.
std::string bcrypt(const std::string& key, const std::string& setting) {
  // crypt_data is large, so it goes on the heap; make_unique also zeroes it, as crypt_rn needs
  // before its first use.
  auto data = std::make_unique<crypt_data>();
  const char* hash = crypt_rn(key.c_str(), setting.c_str(), data.get(), sizeof *data);
  EXPECT_NE(hash, nullptr);
  // The hash lies inside data, so it is copied into the returned string before data is freed.
  return hash == nullptr ? "" : hash;
}

TEST(Md5Hex, MatchesTheReferenceSuite) {
  const std::pair<std::string, std::string> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [input, digest] : vectors) EXPECT_EQ(md5Hex(input), digest) << input;
}

TEST(Salt, HoldsOnlyPrintableCharactersAndAtMostTheBytesAsked) {
  for (const std::size_t n : {0u, 1u, 2u, 128u, 4096u}) {
    for (const std::string& salt : {devRandomSalt(n), makeSalt(n)}) {
      EXPECT_LE(salt.size(), n);
      for (const char c : salt) {
        const auto value = static_cast<unsigned char>(c);
        EXPECT_TRUE(value >= 32 && value <= 126) << "byte " << int(value) << " for n " << n;
      }
    }
  }
  EXPECT_EQ(devRandomSalt(0), "");
  EXPECT_EQ(makeSalt(0), "");
}

TEST(Salt, DrawsEveryPrintableCharacterAndVaries) {
  // 64 KiB of random bytes miss one of the 95 values with odds below 1e-100.
  const std::string large = makeSalt(1 << 16);
  // The set is ordered, so its ends are the lowest and highest character drawn; blank (32) to
  // tilde (126) makes 95 values.
  const std::set<char> seen(large.begin(), large.end());
  EXPECT_EQ(seen.size(), 95u);
  EXPECT_EQ(*seen.begin(), ' ');
  EXPECT_EQ(*seen.rbegin(), '~');

  std::set<std::size_t> lengths;
  // A salt may be shorter than asked, and its length has to vary: twenty draws must not all agree.
  for (int i = 0; i < 20; ++i) lengths.insert(makeSalt(128).size());
  EXPECT_GT(lengths.size(), 1u);
}

TEST(MakePassword, NewHashIsCostEightBcryptWithAFreshSalt) {
  const std::string first = makePassword("qevor", "salt");
  const std::string second = makePassword("qevor", "salt");
  for (const std::string& hash : {first, second}) {
    EXPECT_EQ(hash.size(), 60u);
    EXPECT_TRUE(hash.starts_with("$2a$08$")) << hash;
  }
  // The first 29 characters are the 7 of "$2a$08$" and the 22 of the bcrypt salt; the other 31 of
  // the 60 are the digest.
  EXPECT_NE(first.substr(0, 29), second.substr(0, 29));
}

TEST(MakePassword, ReusingAHashGivesItBackAndOtherInputsDiffer) {
  const std::string hash = makePassword("qevor", "salt");
  EXPECT_EQ(makePassword("qevor", "salt", hash), hash);
  for (const auto& [password, salt] : {std::pair{"qevor", "tlas"}, std::pair{"qevoR", "salt"}}) {
    // The old hash supplies cost and bcrypt salt, so the first 29 characters stay the same and
    // only the digest shows the changed input.
    const std::string other = makePassword(password, salt, hash);
    EXPECT_NE(other, hash) << password << " " << salt;
    EXPECT_EQ(other.substr(0, 29), hash.substr(0, 29));
  }
}

TEST(MakePassword, KeyIsTheMd5OfSaltThenPasswordMd5) {
  // Expected keys computed independently: md5(salt + md5(password)), and the
  // reversed order, which must not be used.
  struct Case {
    // With salt and password both empty the two orders give the same key, so that case cannot tell
    // them apart and skips the reversed check below.
    std::string password, salt, key, reversedKey;
  };
  const Case cases[] = {
      {"", "", "74be16979710d4c4e7c6647856088456", "74be16979710d4c4e7c6647856088456"},
      {"qevor", "abc", "c9ea36b2f92ea8fa2c6b1bbe18e230ce", "3e62803479e30cc172ff44b448a6e29e"},
      {"p\0\xff\xe9"s, "it's ?", "905c72b97846efefa2e19acfdf1da13a",
       "a776fb4b60330b277956179f90af07c3"},
  };
  for (const Case& c : cases) {
    const std::string hash = makePassword(c.password, c.salt, fixedBcryptSalt);
    EXPECT_EQ(hash, bcrypt(c.key, fixedBcryptSalt)) << c.salt;
    if (c.key != c.reversedKey) {
      EXPECT_NE(hash, bcrypt(c.reversedKey, fixedBcryptSalt));
    }
  }
}

TEST(MakePassword, RefusesAnExistingTextThatIsNoBcryptSalt) {
  // "$2a$08$short" has the right prefix but too few salt characters, and "*0" is what crypt gives
  // as a failure token.
  for (const std::string bad : {"x", "$1$abcdefgh$", "$2a$08$short", "*0"}) {
    EXPECT_THROW(makePassword("qevor", "salt", bad), AssertionDefect) << bad;
  }
}

}  // namespace
}  // namespace vusk
