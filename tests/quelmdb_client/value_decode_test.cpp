// Typed values: decoding, their texts, and the limits of the encoding.
#include "quelmdb_client/value_decode.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "common/errors.h"
#include "quelmdb_client/value_text.h"
#include "quelmdb_client/wire_encoding.h"
#include "support/wire_bytes.h"

namespace vusk {
namespace {

using test::cat;
using test::hex;
using test::str;
using test::u32;

// One row serves two tests: the decode test checks kind, text and end offset, and the cut test
// feeds every proper prefix of bytes and expects a failure. A row therefore has to hold one
// complete value with nothing after it.
struct ValueCase {
  const char* name;
  Bytes bytes;
  FieldKind kind;
  std::string text;
};

// One well-formed value of every kind, with the edge cases of each.
std::vector<ValueCase> valueCases() {
  using enum FieldKind;
  // Integers and counts are read high byte first, floats low byte first: FFFE is -2, while
  // 0000803F is 0x3F800000, or 1.0. The float64 row 3FF0000000000000 is therefore read as
  // 0x000000000000F03F, which is 61503 times the smallest subnormal, about 3.03865e-319.
  // Containers show only their own count, so the array of two arrays gives <array:2> whatever the
  // inner ones hold. Json text is passed through without being parsed.
  return {
      {"null", hex("00"), fkNull, ""},
      {"false", hex("01 00"), fkBool, "false"},
      {"true", hex("01 01"), fkBool, "true"},
      {"bool 0x02", hex("01 02"), fkBool, "true"},
      {"int8 -1", hex("02 FF"), fkInt8, "-1"},
      {"int8 min", hex("02 80"), fkInt8, "-128"},
      {"int16 -2", hex("03 FFFE"), fkInt16, "-2"},
      {"int16 max", hex("03 7FFF"), fkInt16, "32767"},
      {"int32 -1", hex("04 FFFFFFFF"), fkInt32, "-1"},
      {"int32 min", hex("04 80000000"), fkInt32, "-2147483648"},
      {"int32 zero", hex("04 00000000"), fkInt32, "0"},
      {"int64 min", hex("05 8000000000000000"), fkInt64, "-9223372036854775808"},
      {"int64 max", hex("05 7FFFFFFFFFFFFFFF"), fkInt64, "9223372036854775807"},
      {"int64 256", hex("05 0000000000000100"), fkInt64, "256"},
      {"float32 1", hex("06 0000803F"), fkFloat32, "1.0"},
      {"float32 -2.5", hex("06 000020C0"), fkFloat32, "-2.5"},
      {"float64 1", hex("07 000000000000F03F"), fkFloat64, "1.0"},
      {"float64 big-endian bytes", hex("07 3FF0000000000000"), fkFloat64, "3.03865e-319"},
      {"float64 negative nan", hex("07 000000000000F8FF"), fkFloat64, "nan"},
      {"float64 -0", hex("07 0000000000000080"), fkFloat64, "-0.0"},
      {"empty string", hex("08 00000000"), fkString, ""},
      {"string with nul", hex("08 00000003 610062"), fkString, std::string("a\0b", 3)},
      {"empty bytes", hex("09 00000000"), fkBytes, "<bytes:0>"},
      {"two bytes", hex("09 00000002 AABB"), fkBytes, "<bytes:2>"},
      {"empty array", hex("0A 00000000"), fkArray, "<array:0>"},
      {"array of two arrays", hex("0A 00000002 0A00000000 0A00000001 00"), fkArray, "<array:2>"},
      {"object with a repeated key",
       cat({hex("0B 00000002"), str("k"), hex("08"), str("a"), str("k"),
            hex("05 0000000000000002")}),
       fkObject, "<object:2>"},
      {"empty object", hex("0B 00000000"), fkObject, "<object:0>"},
      {"empty vector", hex("0C 00000000"), fkVector, "<vector:0>"},
      {"vector of two", hex("0C 00000002 0000803F 000020C0"), fkVector, "<vector:2>"},
      {"json not valid", cat({hex("0D"), str("{{\"")}), fkJson, "{{\""},
  };
}

bool isMalformed(const IOError& e) { return e.message().rfind("Malformed reply: ", 0) == 0; }

TEST(DeserializeValue, EveryKindDecodesToItsText) {
  for (const ValueCase& c : valueCases()) {
    std::int64_t pos = 0;
    const WireValue value = deserializeValue(c.bytes, pos);
    EXPECT_EQ(value.kind(), c.kind) << c.name;
    EXPECT_EQ(pos, static_cast<std::int64_t>(c.bytes.size())) << c.name;
    EXPECT_EQ(wireValueToString(value), c.text) << c.name;

    // The first decoder has moved pos past the value, so it goes back to 0 before the second one
    // reads the same bytes.
    pos = 0;
    EXPECT_EQ(deserializeValueText(c.bytes, pos), c.text) << c.name;
    EXPECT_EQ(pos, static_cast<std::int64_t>(c.bytes.size())) << c.name;
  }
}

TEST(DeserializeValue, StopsRightAfterTheValue) {
  // Byte 0 is a null that is skipped, the int32 takes bytes 1 to 5, the string 6 to 11 (kind, four
  // length bytes, one letter), and the last null is byte 12. That gives the positions 6, 12 and 13
  // checked below.
  const Bytes bytes = hex("00 04FFFFFFFF 08000000016100");
  std::int64_t pos = 1;
  EXPECT_EQ(deserializeValue(bytes, pos).int32Val(), -1);
  EXPECT_EQ(pos, 6);
  EXPECT_EQ(deserializeValueText(bytes, pos), "a");
  EXPECT_EQ(pos, 12);
  EXPECT_EQ(deserializeValue(bytes, pos).kind(), FieldKind::fkNull);
  EXPECT_EQ(pos, 13);
}

TEST(DeserializeValue, ContainersKeepTheirContentsInWireOrder) {
  // An object {"k": "a", "k": 2, "": [true, {}]}.
  const Bytes bytes =
      cat({hex("0B 00000003"), str("k"), hex("08"), str("a"), str("k"), hex("05 0000000000000002"),
           str(""), hex("0A 00000002 0101 0B00000000")});
  std::int64_t pos = 0;
  const WireValue value = deserializeValue(bytes, pos);
  // Members form a sequence of key and value pairs, not a map: the repeated key k stays as two
  // entries, and an empty key is accepted.
  const auto& members = value.objVal();
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].first, "k");
  EXPECT_EQ(members[0].second.strVal(), "a");
  EXPECT_EQ(members[1].first, "k");
  EXPECT_EQ(members[1].second.int64Val(), 2);
  EXPECT_EQ(members[2].first, "");
  const auto& elements = members[2].second.arrayVal();
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_TRUE(elements[0].boolVal());
  EXPECT_TRUE(elements[1].objVal().empty());
}

TEST(DeserializeValue, FloatBitPatternsAndBytesArriveUnchanged) {
  const Bytes bytes =
      hex("0A 00000004 06 0100C0FF 07 0100000000F8FF7F 0C00000001 2301C07F 09000000020001");
  std::int64_t pos = 0;
  const WireValue value = deserializeValue(bytes, pos);
  const auto& elements = value.arrayVal();
  ASSERT_EQ(elements.size(), 4u);
  // The floats in this test are NaNs, and a NaN compares unequal even to itself, so bit patterns
  // are compared instead. The wire bytes 01 00 C0 FF, low byte first, become 0xFFC00001; a change
  // of sign or payload would show here.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(elements[0].float32Val()), 0xFFC00001u);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(elements[1].float64Val()), 0x7FFFF80000000001u);
  ASSERT_EQ(elements[2].vecVal().size(), 1u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(elements[2].vecVal()[0]), 0x7FC00123u);
  EXPECT_EQ(elements[3].bytesVal(), (Bytes{0x00, 0x01}));
}

// Returns the bytes of `depth` arrays, each the only element of the one
// around it; the innermost is empty.
Bytes nestedArrays(int depth) {
  Bytes bytes;
  for (int level = 1; level <= depth; ++level) {
    bytes.push_back(0x0A);
    // Levels are written from the outside in, five bytes each. Depth 2 gives 0A 00000001 0A
    // 00000000: count 1 for the outer array, 0 for the innermost.
    writeUint32(bytes, level < depth ? 1 : 0);
  }
  return bytes;
}

TEST(DeserializeValue, AcceptsAThousandLevelsOfNesting) {
  const Bytes bytes = nestedArrays(kMaxNesting);
  std::int64_t pos = 0;
  const WireValue value = deserializeValue(bytes, pos);
  EXPECT_EQ(pos, static_cast<std::int64_t>(bytes.size()));
  // Starts at 1 for the outermost array and adds one per step into a first element, until an empty
  // array ends the walk.
  int depth = 1;
  for (const WireValue* v = &value; !v->arrayVal().empty(); v = &v->arrayVal()[0]) ++depth;
  EXPECT_EQ(depth, kMaxNesting);
  pos = 0;
  EXPECT_EQ(deserializeValueText(bytes, pos), "<array:1>");
}

TEST(DeserializeValue, RefusesNestingDeeperThanAThousandLevels) {
  // Arrays alone, and objects and arrays alternating below an object.
  Bytes mixed;
  // Odd levels are objects with one member, even levels arrays with one element, so the limit has
  // to count both kinds together. The loop ends one level past the limit.
  for (int level = 1; level <= kMaxNesting + 1; ++level) {
    if (level % 2 == 1) {
      const Bytes member = cat({hex("0B 00000001"), str("m")});
      mixed.insert(mixed.end(), member.begin(), member.end());
    } else {
      const Bytes element = hex("0A 00000001");
      mixed.insert(mixed.end(), element.begin(), element.end());
    }
  }
  // A null as the innermost value makes the bytes complete, so depth is the only thing left to
  // refuse.
  mixed.push_back(0x00);
  for (const Bytes& bytes : {nestedArrays(kMaxNesting + 1), mixed}) {
    for (bool textOnly : {false, true}) {
      std::int64_t pos = 0;
      try {
        // The decoders return different types and the conditional operator needs a common one, so
        // both branches are cast to void.
        textOnly ? (void)deserializeValueText(bytes, pos) : (void)deserializeValue(bytes, pos);
        ADD_FAILURE() << "no error";
      } catch (const IOError& e) {
        EXPECT_TRUE(isMalformed(e)) << e.message();
        // The prefix alone would also match an unrelated decoding failure; this pins the cause to
        // the depth limit.
        EXPECT_NE(e.message().find("nested deeper than 1000"), std::string::npos) << e.message();
      }
    }
  }
}

// Decodes bytes with both decoders and expects each to report a malformed
// reply. The bytes are copied to a buffer of their exact size so that a
// sanitizer catches any read past them.
void expectMalformed(const Bytes& source, const std::string& name) {
  const Bytes bytes(source);
  for (bool textOnly : {false, true}) {
    std::int64_t pos = 0;
    try {
      textOnly ? (void)deserializeValueText(bytes, pos) : (void)deserializeValue(bytes, pos);
      ADD_FAILURE() << name << ": no error (text only: " << textOnly << ")";
    } catch (const IOError& e) {
      EXPECT_TRUE(isMalformed(e)) << name << ": " << e.message();
    }
  }
}

TEST(DeserializeValue, EveryCutOfAValueIsMalformed) {
  for (const ValueCase& c : valueCases()) {
    // Starts at 0, the empty input, and stops before the full size, which is well formed. A
    // five-byte int32 is tried with 0 to 4 bytes.
    for (std::size_t cut = 0; cut < c.bytes.size(); ++cut) {
      expectMalformed(Bytes(c.bytes.begin(), c.bytes.begin() + static_cast<std::ptrdiff_t>(cut)),
                      std::string(c.name) + " cut at " + std::to_string(cut));
    }
  }
}

TEST(DeserializeValue, KindsFromFourteenUpAreMalformedAtAnyDepth) {
  // The counter is an int because a uint8_t could not exceed 255 and the loop would not end. Code
  // 13 is the last kind defined, so 14 is the first refused.
  for (int kind = 14; kind <= 255; ++kind) {
    const auto k = static_cast<std::uint8_t>(kind);
    // Eight zero bytes follow the kind, enough for an int64 or float64 payload, so the refusal
    // does not come from a lack of input.
    expectMalformed(Bytes{k, 0, 0, 0, 0, 0, 0, 0, 0}, "kind " + std::to_string(kind));
    expectMalformed(cat({hex("0A 00000001"), Bytes{k}}), "element kind " + std::to_string(kind));
  }
}

TEST(DeserializeValue, CountsBeyondTheBytesLeftAreMalformed) {
  // Counts are measured by the least room their members need. An object member takes at least five
  // bytes, four for the key length and one for the kind, so two need 10 and 9 are refused. A
  // vector element takes four, so two need 8 and 6 are refused.
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"array", hex("0A FFFFFFFF 000000")},
      {"object", hex("0B FFFFFFFF 00000000 00")},
      {"object of 2 in 9 bytes", hex("0B 00000002 00000000 00 00000000")},
      {"vector", hex("0C FFFFFFFF 0000803F")},
      {"vector element cut", hex("0C 00000002 0000803F 0000")},
      {"bytes", hex("09 FFFFFFFF 00")},
      {"string", hex("08 FFFFFFFF 61")},
      {"json", hex("0D 00000002 7B")},
      {"object key", hex("0B 00000001 00000005 6B 00")},
      // The inner count fits the bytes left, but not beside the outer
      // array's second element.
      {"nested", hex("0A 00000002 0A 00000003 000000")},
  };
  for (const auto& c : cases) expectMalformed(c.bytes, c.name);
}

// A count must fit the bytes left beside the members that the open
// arrays and objects around it still owe, so that all open levels
// together never reserve more than the bytes received. Each count below
// fits the bytes left on its own: it is refused where it stands, before
// its members are decoded, and not later by a read past the end.
TEST(DeserializeValue, CountsMustFitBesideTheMembersStillOwed) {
  // In the first row three bytes follow the inner count, but one belongs to the outer array's
  // second element, leaving two for three. In the second the object still owes five bytes, more
  // than the four left. In the third the two outer levels owe one byte each, leaving none for two.
  const struct {
    const char* name;
    Bytes bytes;
    // The message after its prefix. The offset is that of the count, one past the container's kind
    // byte: in the first row the kind is at 5 and the count at 6.
    const char* says;
  } cases[] = {
      {"array before the outer array's second element", hex("0A 00000002 0A 00000003 000000"),
       "a count of 3 at offset 6 needs more than the 3 bytes left"},
      {"array before the object's second member", hex("0B 00000002 00000000 0A 00000004 00000000"),
       "a count of 4 at offset 10 needs more than the 4 bytes left"},
      {"third level owing to both above it", hex("0A 00000002 0A 00000002 0A 00000002 0000"),
       "a count of 2 at offset 11 needs more than the 2 bytes left"},
  };
  for (const auto& c : cases) {
    for (bool textOnly : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (textOnly ? ", text only" : ", tree"));
      std::int64_t pos = 0;
      try {
        textOnly ? (void)deserializeValueText(c.bytes, pos) : (void)deserializeValue(c.bytes, pos);
        ADD_FAILURE() << "no error";
      } catch (const IOError& e) {
        EXPECT_EQ(e.message(), std::string("Malformed reply: ") + c.says);
      }
    }
  }
}

// Accessors check the kind exactly and convert nothing: string and json do not stand in for each
// other, and an int32 cannot be read as an int64.
TEST(WireValue, ReadingAnotherKindsFieldIsAFieldDefect) {
  const WireValue text = WireValue::ofString("a");
  EXPECT_THROW(text.jsonVal(), FieldDefect);
  EXPECT_THROW(text.int64Val(), FieldDefect);
  const WireValue json = WireValue::ofJson("{}");
  EXPECT_THROW(json.strVal(), FieldDefect);
  EXPECT_EQ(json.jsonVal(), "{}");
  WireValue nothing;
  EXPECT_THROW(nothing.boolVal(), FieldDefect);
  EXPECT_THROW(nothing.arrayVal(), FieldDefect);
  EXPECT_THROW(nothing.objVal(), FieldDefect);
  EXPECT_THROW(WireValue::ofInt32(1).int64Val(), FieldDefect);
  EXPECT_THROW(WireValue::ofFloat32(1).float64Val(), FieldDefect);
  EXPECT_THROW(WireValue::ofVector({}).bytesVal(), FieldDefect);
}

TEST(WireValue, CopiesOwnTheirContents) {
  WireValue original = WireValue::ofArray({WireValue::ofString("a")});
  const WireValue copy = original;
  // Clearing through the reference changes original itself; a copy that shared its elements would
  // become empty too.
  original.arrayVal().clear();
  ASSERT_EQ(copy.arrayVal().size(), 1u);
  EXPECT_EQ(copy.arrayVal()[0].strVal(), "a");
}

TEST(FieldKindName, NamesTheFourteenKindsAndNothingElse) {
  // The position in this table is the wire code, from fkNull at 0 to fkJson at 13, so the order
  // matters.
  const char* names[] = {"fkNull",  "fkBool",    "fkInt8",    "fkInt16",  "fkInt32",
                         "fkInt64", "fkFloat32", "fkFloat64", "fkString", "fkBytes",
                         "fkArray", "fkObject",  "fkVector",  "fkJson"};
  for (int code = 0; code <= 255; ++code) {
    EXPECT_EQ(fieldKindName(static_cast<std::uint8_t>(code)), code < 14 ? names[code] : "") << code;
  }
}

}  // namespace
}  // namespace vusk
