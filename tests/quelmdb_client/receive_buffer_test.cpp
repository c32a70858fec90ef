// Receives of exactly n bytes from a stream that arrives in pieces.
#include "quelmdb_client/receive_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/errors.h"
#include "support/chunked_stream.h"

namespace vusk {
namespace {

// The stream: byte i is i mod 251, so that any misplaced slice shows.
Bytes numberedStream(std::size_t size) {
  Bytes stream(size);
  for (std::size_t i = 0; i < size; ++i) stream[i] = static_cast<std::uint8_t>(i % 251);
  return stream;
}

// Receives shorter and longer than the read-ahead, in every size of read:
// each gets exactly the next bytes of the stream, and a long one never
// reads past its own end (what follows stays in the stream).
TEST(ReceiveBuffer, ReassemblesExactReceivesFromAnyReads) {
  const std::vector<std::size_t> wants = {12, 5, 40, 3, 100, 1, 12, 300, 0, 7};
  std::size_t total = 0;
  for (std::size_t n : wants) total += n;
  const Bytes stream = numberedStream(total);
  for (const std::size_t readAhead : {1u, 7u, 16u, 64u, 65536u}) {
    for (const std::size_t chunk : {1u, 3u, 16u, 1000u}) {
      SCOPED_TRACE("read-ahead " + std::to_string(readAhead) + ", reads of " +
                   std::to_string(chunk));
      ReceiveBuffer buffer(readAhead);
      std::size_t delivered = 0;
      std::size_t taken = 0;
      for (const std::size_t n : wants) {
        test::fillReceive(buffer, n, stream, delivered, chunk);
        EXPECT_EQ(delivered - taken, buffer.buffered());
        const ByteView got = buffer.take();
        ASSERT_EQ(got.size(), n);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), stream.begin() + taken));
        taken += n;
        // A long receive reads nothing beyond itself.
        if (n > readAhead) {
          EXPECT_EQ(buffer.buffered(), 0u) << "after " << n;
        }
      }
      EXPECT_EQ(delivered, total);
      EXPECT_FALSE(buffer.ended());
    }
  }
}

// A header may announce up to 1 GiB: the buffer of its payload grows with
// what arrives, never to the announced length ahead of the bytes.
TEST(ReceiveBuffer, LongReceiveGrowsOnlyAsBytesArrive) {
  constexpr std::size_t kAnnounced = std::size_t{1} << 30;
  constexpr std::size_t kReadAhead = 16;
  ReceiveBuffer buffer(kReadAhead);
  // Five bytes wait in the read-ahead when the long receive starts.
  const Bytes head = numberedStream(5);
  ASSERT_FALSE(buffer.want(2));
  std::memcpy(buffer.space().data(), head.data(), head.size());
  ASSERT_TRUE(buffer.arrived(head.size()));
  buffer.take();

  ASSERT_FALSE(buffer.want(kAnnounced));
  std::size_t filled = 3;  // the bytes the read-ahead held, copied over
  EXPECT_EQ(buffer.buffered(), filled);
  while (filled < 100'000) {
    const std::span<std::uint8_t> space = buffer.space();
    ASSERT_LE(filled + space.size(), std::max(2 * filled, filled + kReadAhead)) << filled;
    const std::size_t count = std::min<std::size_t>(space.size(), 1000);
    std::memset(space.data(), 0xAB, count);
    ASSERT_FALSE(buffer.arrived(count));
    filled += count;
  }
  buffer.end();
  const ByteView got = buffer.take();
  ASSERT_EQ(got.size(), filled);
  EXPECT_EQ(got[0], 2);
  EXPECT_EQ(got[2], 4);
  EXPECT_EQ(got[3], 0xAB);
}

TEST(ReceiveBuffer, EndOfTheStreamMeetsEveryReceiveWithWhatIsLeft) {
  ReceiveBuffer buffer(8);
  ASSERT_FALSE(buffer.want(4));
  const Bytes bytes = numberedStream(6);
  std::memcpy(buffer.space().data(), bytes.data(), bytes.size());
  ASSERT_TRUE(buffer.arrived(bytes.size()));
  EXPECT_EQ(buffer.take().size(), 4u);
  EXPECT_FALSE(buffer.want(12));  // a long receive after two buffered bytes
  buffer.end();
  EXPECT_TRUE(buffer.ended());
  const ByteView rest = buffer.take();
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0], 4);
  EXPECT_TRUE(buffer.want(3));
  EXPECT_TRUE(buffer.take().empty());

  // A new stream starts empty and open.
  buffer.reset();
  EXPECT_FALSE(buffer.ended());
  EXPECT_EQ(buffer.buffered(), 0u);
  EXPECT_FALSE(buffer.want(1));
}

TEST(ReceiveBuffer, MisuseIsADefect) {
  ReceiveBuffer buffer(8);
  EXPECT_THROW(buffer.take(), AssertionDefect);
  ASSERT_FALSE(buffer.want(4));
  EXPECT_THROW(buffer.want(5), AssertionDefect);
  EXPECT_THROW(buffer.take(), AssertionDefect);
  EXPECT_THROW(buffer.arrived(9), AssertionDefect);
  ASSERT_TRUE(buffer.arrived(4));
  EXPECT_THROW(buffer.space(), AssertionDefect);
}

}  // namespace
}  // namespace vusk
