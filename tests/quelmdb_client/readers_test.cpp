// Field readers over received bytes and their read position.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "common/errors.h"
#include "quelmdb_client/wire_encoding.h"
#include "support/wire_bytes.h"

namespace vusk {
namespace {

using test::hex;

TEST(Readers, ReadBigEndianAndAdvanceThePosition) {
  const Bytes bytes = hex("01020304 0102030405060708 00000003 616263 00000000 FE");
  // The caller owns the position, and each reader moves it past what it read. Successive calls on
  // the same variable therefore walk through the fields.
  std::int64_t pos = 0;
  EXPECT_EQ(readUint32(bytes, pos), 0x01020304u);
  EXPECT_EQ(pos, 4);
  EXPECT_EQ(readUint64(bytes, pos), 0x0102030405060708u);
  EXPECT_EQ(pos, 12);
  EXPECT_EQ(readString(bytes, pos), "abc");
  // The position moves by the length field as well as the text: 12 + 4 + 3 = 19.
  EXPECT_EQ(pos, 19);
  EXPECT_EQ(readString(bytes, pos), "");
  EXPECT_EQ(pos, 23);
  EXPECT_EQ(readByte(bytes, pos), 0xFE);
  EXPECT_EQ(pos, 24);
}

TEST(Readers, StringKeepsEveryByte) {
  const Bytes bytes = hex("00000004 00FF0A00");
  std::int64_t pos = 0;
  // The expected text needs its explicit length, because it begins with a zero byte.
  EXPECT_EQ(readString(bytes, pos), std::string("\0\xFF\n\0", 4));
}

// Every read that does not lie wholly within the bytes is a malformed reply.
TEST(Readers, ReadsPastTheBytesAreMalformed) {
  using Read = std::function<void(ByteView, std::int64_t&)>;
  // These wrappers drop the results, so that readers with different return types fit one signature
  // and share the table.
  const Read u32 = [](ByteView b, std::int64_t& p) { readUint32(b, p); };
  const Read u64 = [](ByteView b, std::int64_t& p) { readUint64(b, p); };
  const Read string = [](ByteView b, std::int64_t& p) { readString(b, p); };
  const Read byte = [](ByteView b, std::int64_t& p) { readByte(b, p); };
  struct Case {
    const char* name;
    Read read;
    Bytes bytes;
    std::int64_t pos;
  };
  // The position is signed and may lie anywhere, so it has to be checked before it is used as an
  // index. At INT64_MAX a check that adds the field size to the position would itself overflow.
  const Case cases[] = {
      {"u32 of 3 bytes", u32, hex("010203"), 0},
      {"u32 at the last 3 of 4", u32, hex("01020304"), 1},
      {"u32 of nothing", u32, {}, 0},
      {"u64 of 7 bytes", u64, hex("01020304050607"), 0},
      {"string length cut", string, hex("000000"), 0},
      {"string text cut", string, hex("00000003 6162"), 0},
      {"string length 2^32-1", string, hex("FFFFFFFF 61"), 0},
      {"byte at the end", byte, hex("01"), 1},
      {"negative position", byte, hex("01"), -1},
      {"position past the end", u32, hex("0102030405"), 9},
      {"position far past the end", byte, hex("01"), INT64_MAX},
  };
  for (const Case& c : cases) {
    std::int64_t pos = c.pos;
    try {
      c.read(c.bytes, pos);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const IOError& e) {
      // Searching backwards from index 0 can match only at the start, so this tests for a prefix.
      EXPECT_EQ(e.message().rfind("Malformed reply: ", 0), 0u) << c.name << ": " << e.message();
    }
  }
}

TEST(Readers, CountMustFitTheBytesLeft) {
  const Bytes three = hex("00000003 AABBCC");
  std::int64_t pos = 0;
  // The last argument is the least number of bytes one item takes. Three items of one byte fit the
  // three bytes left; at two bytes each they would need six, and the count is refused.
  EXPECT_EQ(readCount(three, pos, 1), 3u);
  EXPECT_EQ(pos, 4);
  pos = 0;
  EXPECT_THROW(readCount(three, pos, 2), IOError);
  pos = 0;
  EXPECT_THROW(readCount(hex("FFFFFFFF 00"), pos, 4), IOError);
  pos = 0;
  // Items that may take no bytes put no bound on the count, so a caller that passes 0 needs a
  // limit of its own.
  EXPECT_EQ(readCount(hex("FFFFFFFF"), pos, 0), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace vusk
