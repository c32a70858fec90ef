// Framing and the two requests the client builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "common/errors.h"
#include "quelmdb_client/wire_encoding.h"
#include "support/wire_bytes.h"

namespace vusk {
namespace {

using test::hex;

TEST(QueryMessage, WorkedExampleByteForByte) {
  EXPECT_EQ(makeQueryMessage(4, "SELECT * FROM test_adapter"),
            hex("00000002 0000001F 00000004 0000001A"
                "53454C454354202A2046524F4D20746573745F61646170746572 00"));
}

// The 12-byte header is followed by a 4-byte text length and the final zero byte. The payload
// length of 5 counts those last two parts but not the header.
TEST(QueryMessage, EmptyTextIsSeventeenBytes) {
  EXPECT_EQ(makeQueryMessage(1, ""), hex("00000002 00000005 00000001 00000000 00"));
}

TEST(QueryMessage, TextWithNulByteKeepsItsFullLength) {
  // The length comes from the string's size, not from a search for a zero byte: 3 bytes of text
  // make a payload of 3 + 5 = 8.
  const std::string sql("a\0b", 3);
  EXPECT_EQ(makeQueryMessage(7, sql), hex("00000002 00000008 00000007 00000003 610062 00"));
}

TEST(QueryMessage, LargestRequestId) {
  EXPECT_EQ(makeQueryMessage(0xFFFFFFFF, "x"), hex("00000002 00000006 FFFFFFFF 00000001 78 00"));
}

TEST(BuildMessage, CloseMessageIsTheHeaderAlone) {
  EXPECT_EQ(buildMessage(MessageKind::mkClose, 5, {}), hex("00000007 00000000 00000005"));
}

// buildMessage adds only the header. The text length and the final zero byte of a query are put
// into the payload by makeQueryMessage. The four different bytes of the id would expose a wrong
// byte order.
TEST(BuildMessage, PayloadFollowsTheHeaderUnchanged) {
  const Bytes payload = hex("00 FF 10");
  EXPECT_EQ(buildMessage(MessageKind::mkQuery, 0x01020304, payload),
            hex("00000002 00000003 01020304 00FF10"));
}

TEST(Writers, AppendBigEndianFieldsToWhatIsThere) {
  // The byte already in the buffer would be lost or moved if a writer cleared or overwrote instead
  // of appending.
  Bytes buffer = hex("AA");
  writeUint32(buffer, 0x0A0B0C0D);
  // writeString puts a four-byte length before the text and nothing after it, so an empty string
  // still takes four bytes.
  writeString(buffer, "");
  writeString(buffer, "hi");
  EXPECT_EQ(buffer, hex("AA 0A0B0C0D 00000000 00000002 6869"));
}

TEST(WireLength, RefusesSizesAConnectionLengthCannotHold) {
  constexpr std::size_t kLargest = std::numeric_limits<std::uint32_t>::max();
  EXPECT_EQ(wireLength(0, "text"), 0u);
  EXPECT_EQ(wireLength(kLargest, "text"), 0xFFFFFFFFu);
  EXPECT_THROW(wireLength(kLargest + 1, "text"), ValueError);
  EXPECT_THROW(wireLength(std::numeric_limits<std::size_t>::max(), "text"), ValueError);
  try {
    // The second argument names the measured thing in the error text.
    wireLength(kLargest + 1, "payload");
    FAIL() << "no error";
  } catch (const ValueError& e) {
    EXPECT_NE(e.message().find("payload of 4294967296 bytes"), std::string::npos) << e.message();
  }
}

TEST(WireLength, QueryPayloadCountsTheLengthFieldAndFinalByte) {
  constexpr std::size_t kLargest = std::numeric_limits<std::uint32_t>::max();
  // Five bytes surround the text, so 26 becomes 31, and the longest text that fits is 2^32 - 1 - 5
  // bytes.
  EXPECT_EQ(queryPayloadLength(26), 31u);
  EXPECT_EQ(queryPayloadLength(kLargest - 5), 0xFFFFFFFFu);
  // The text alone would still fit a length; the payload around it not.
  EXPECT_THROW(queryPayloadLength(kLargest - 4), ValueError);
  EXPECT_THROW(queryPayloadLength(kLargest + 1), ValueError);
}

}  // namespace
}  // namespace vusk
