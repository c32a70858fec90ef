// Reads one answer from a byte string the way the client reads it from
// its socket: the stream arrives in reads of at most a fixed size into the
// client's ReceiveBuffer, and each receive the assembler asks for is served
// from there. Bytes read beyond the answer stay buffered, as they do on
// the socket.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "quelmdb_client/answer_assembler.h"
#include "quelmdb_client/receive_buffer.h"

namespace vusk::test {

// Writes `stream` into `buffer` in reads of at most chunkSize bytes until
// a receive of n bytes is met, as a socket would; ends the stream when it
// runs out. `delivered` counts the stream bytes written so far.
// REQUIRES: chunkSize > 0.
inline void fillReceive(ReceiveBuffer& buffer, std::size_t n, ByteView stream,
                        std::size_t& delivered, std::size_t chunkSize) {
  while (!buffer.want(n)) {
    const std::span<std::uint8_t> space = buffer.space();
    const std::size_t count = std::min({chunkSize, space.size(), stream.size() - delivered});
    if (count == 0) {
      buffer.end();
      return;
    }
    std::memcpy(space.data(), stream.data() + delivered, count);
    delivered += count;
    buffer.arrived(count);
  }
}

struct StreamReply {
  QueryResult result;
  std::size_t consumed = 0;  // bytes of the stream taken by this answer
};

// Returns the answer at the start of `stream`, read by `assembler` through a
// ReceiveBuffer with the given read-ahead size, and how many bytes it
// took. Raises what the assembler raises, leaving the assembler for a look at
// its state. REQUIRES: chunkSize > 0, readAheadSize > 0, a fresh assembler.
inline StreamReply readReply(ByteView stream, std::size_t chunkSize, AnswerAssembler& assembler,
                             std::size_t readAheadSize = kReadAheadSize) {
  ReceiveBuffer buffer(readAheadSize);
  std::size_t delivered = 0;  // stream bytes written into the buffer so far
  while (!assembler.done()) {
    fillReceive(buffer, assembler.wanted(), stream, delivered, chunkSize);
    // An exact-size copy, so that a sanitizer sees any read past it.
    const ByteView received = buffer.take();
    assembler.feed(Bytes(received.begin(), received.end()));
  }
  return {assembler.take(), delivered - buffer.buffered()};
}

// The same with an assembler of the client's default bound.
inline StreamReply readReply(ByteView stream, std::size_t chunkSize) {
  AnswerAssembler assembler;
  return readReply(stream, chunkSize, assembler);
}

}  // namespace vusk::test
