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

// Returns the answer at the start of `stream` and how many bytes it took.
// Raises what the parser raises. REQUIRES: chunkSize > 0.
inline StreamReply readReply(ByteView stream, std::size_t chunkSize) {
  ResponseParser parser;
  Bytes readAhead;
  std::size_t arrived = 0;  // stream bytes delivered in chunks so far
  std::size_t consumed = 0;
  while (!parser.done()) {
    const std::size_t wanted = parser.wanted();
    while (readAhead.size() < wanted && arrived < stream.size()) {
      const std::size_t chunk = std::min(chunkSize, stream.size() - arrived);
      readAhead.insert(readAhead.end(), stream.begin() + static_cast<std::ptrdiff_t>(arrived),
                       stream.begin() + static_cast<std::ptrdiff_t>(arrived + chunk));
      arrived += chunk;
    }
    const std::size_t given = std::min(wanted, readAhead.size());
    // An exact-size copy, so that a sanitizer sees any read past it.
    const Bytes received(readAhead.begin(),
                         readAhead.begin() + static_cast<std::ptrdiff_t>(given));
    readAhead.erase(readAhead.begin(), readAhead.begin() + static_cast<std::ptrdiff_t>(given));
    consumed += given;
    parser.feed(received);
  }
  return {parser.take(), consumed};
}

}  // namespace vusk::test
