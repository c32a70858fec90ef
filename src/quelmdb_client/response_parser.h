// The conversation of one query as a state machine over received bytes,
// apart from any socket: the reader asks it how many bytes to receive
// next, receives them, and feeds them back. The socket reader of the
// client and the fuzz target drive the same machine.
//
// States: first header (12 bytes) -> first payload (announced length) ->
// after a result set: closing header (12) -> closing payload -> done.
#pragma once

#include <cstddef>

#include "quelmdb_client/query_result.h"
#include "quelmdb_client/wire_encoding.h"

namespace vusk {

class ResponseParser {
 public:
  // How many bytes the next receive must deliver; 0 once done().
  std::size_t wanted() const noexcept;

  // Hands over what the receive delivered. Fewer bytes than wanted()
  // means the peer closed the connection. Raises IOError for "Connection
  // closed" (short first header), a server error reply, or a malformed
  // reply. REQUIRES: !done().
  void feed(ByteView received);

  bool done() const noexcept;

  // The finished result. REQUIRES: done().
  QueryResult take();

 private:
  enum class State { firstHeader, firstPayload, closingHeader, closingPayload, done };
  State state_ = State::firstHeader;
  MessageHeader header_;
  QueryResult result_;
};

}  // namespace vusk
