// Reads one answer from a byte stream the way the client's socket reader
// does: each receive delivers exactly what the parser wants, fewer only
// at the end of the stream (the peer closed). The stream arrives in chunks
// of a fixed size; bytes of a chunk beyond what was wanted stay in a
// read-ahead buffer for the next receive, as they do on the socket.
#pragma once

#include <algorithm>
#include <cstddef>

#include "quelmdb_client/response_parser.h"

namespace vusk::test {

struct StreamReply {
  QueryResult result;
  std::size_t consumed = 0;  // bytes of the stream taken by this answer
};

// Returns the answer at the start of `stream`, read by `parser`, and how
// many bytes it took. Raises what the parser raises, leaving the parser
// for a look at its state. REQUIRES: chunkSize > 0, a fresh parser.
inline StreamReply readReply(ByteView stream, std::size_t chunkSize, ResponseParser& parser) {
  std::size_t arrived = 0;   // stream bytes delivered in chunks so far
  std::size_t consumed = 0;  // of those, bytes handed to the parser
  while (!parser.done()) {
    const std::size_t wanted = parser.wanted();
    const std::size_t buffered = arrived - consumed;
    if (buffered < wanted) {
      // Whole chunks arrive until the receive is served or the stream ends.
      const std::size_t chunks = (wanted - buffered + chunkSize - 1) / chunkSize;
      arrived += std::min(chunks * chunkSize, stream.size() - arrived);
    }
    const std::size_t given = std::min(wanted, arrived - consumed);
    // An exact-size copy, so that a sanitizer sees any read past it.
    const Bytes received(stream.begin() + static_cast<std::ptrdiff_t>(consumed),
                         stream.begin() + static_cast<std::ptrdiff_t>(consumed + given));
    consumed += given;
    parser.feed(received);
  }
  return {parser.take(), consumed};
}

// The same with a parser of the client's default bound.
inline StreamReply readReply(ByteView stream, std::size_t chunkSize) {
  ResponseParser parser;
  return readReply(stream, chunkSize, parser);
}

}  // namespace vusk::test
