// Reads one answer from a byte string the way the client reads it from
// its socket: the stream arrives in reads of at most a fixed size into the
// client's ReceiveBuffer, and each receive the parser asks for is served
// from there. Bytes read beyond the answer stay buffered, as they do on
// the socket.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "quelmdb_client/receive_buffer.h"
#include "quelmdb_client/response_parser.h"

namespace vusk::test {

struct StreamReply {
  QueryResult result;
  std::size_t consumed = 0;  // bytes of the stream taken by this answer
};

// Returns the answer at the start of `stream`, read by `parser` through a
// ReceiveBuffer with the given read-ahead size, and how many bytes it
// took. Raises what the parser raises, leaving the parser for a look at
// its state. REQUIRES: chunkSize > 0, readAheadSize > 0, a fresh parser.
inline StreamReply readReply(ByteView stream, std::size_t chunkSize, ResponseParser& parser,
                             std::size_t readAheadSize = kReadAheadSize) {
  ReceiveBuffer buffer(readAheadSize);
  std::size_t delivered = 0;  // stream bytes written into the buffer so far
  while (!parser.done()) {
    while (!buffer.want(parser.wanted())) {
      const std::span<std::uint8_t> space = buffer.space();
      const std::size_t count = std::min({chunkSize, space.size(), stream.size() - delivered});
      if (count == 0) {
        buffer.end();
        break;
      }
      std::memcpy(space.data(), stream.data() + delivered, count);
      delivered += count;
      buffer.arrived(count);
    }
    // An exact-size copy, so that a sanitizer sees any read past it.
    const ByteView received = buffer.take();
    parser.feed(Bytes(received.begin(), received.end()));
  }
  return {parser.take(), delivered - buffer.buffered()};
}

// The same with a parser of the client's default bound.
inline StreamReply readReply(ByteView stream, std::size_t chunkSize) {
  ResponseParser parser;
  return readReply(stream, chunkSize, parser);
}

}  // namespace vusk::test
