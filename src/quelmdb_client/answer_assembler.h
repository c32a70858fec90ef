// Which messages make the answer to one query: a state machine over
// received bytes, apart from any socket, that assembles them into one
// QueryResult. The reader asks it how many bytes to receive next,
// receives them, and feeds them back. The client's socket loop
// (readAnswer) and the fuzz target drive the same machine.
//
// States: first header (12 bytes) -> first payload (announced length) ->
// after a result set: closing header (12) -> closing payload -> done.
// A payload of length 0 is handled with its header, so wanted() is never 0
// while bytes are still expected.
#pragma once

#include <cstddef>

#include "quelmdb_client/response_decode.h"
#include "quelmdb_client/wire_encoding.h"

namespace vusk {

class AnswerAssembler {
 public:
  // A result set is decoded under memoryBound (see decodeResultSet).
  // REQUIRES: memoryBound < 2^62.
  explicit AnswerAssembler(std::uint64_t memoryBound = kMaxResultMemory) noexcept
      : memoryBound_(memoryBound) {}

  // Returns how many bytes the next receive must deliver (at most
  // kMaxPayload); 0 once done or after feed raised.
  std::size_t wanted() const noexcept;

  // Hands over what the receive delivered. Fewer bytes than wanted()
  // means the peer closed the connection. Raises IOError for "Connection
  // closed" (short first header), a server error reply, a malformed reply
  // ("Malformed reply: ...") or a result set too large for the memory
  // bound ("Reply too large: ..."); the assembler is then spent and must not
  // be fed again. REQUIRES: !done(), not spent, received.size() <= wanted().
  void feed(ByteView received);

  // Returns true once the whole answer has been read without error.
  bool done() const noexcept;

  // Returns true once feed has raised for anything but a server error
  // reply (read whole) or "Connection closed": the reply was given up
  // before its end, so where the next message starts is unknown.
  bool outOfStep() const noexcept { return state_ == State::outOfStep; }

  // Returns the finished result (moved out). REQUIRES: done().
  QueryResult take();

 private:
  // failed: spent, but the stream is still in step; outOfStep: spent, and
  // the stream is not.
  enum class State {
    firstHeader,
    firstPayload,
    closingHeader,
    closingPayload,
    done,
    failed,
    outOfStep
  };

  void onFirstPayload(ByteView payload);
  void onClosingPayload(ByteView payload);

  std::uint64_t memoryBound_;
  State state_ = State::firstHeader;
  MessageHeader header_;
  QueryResult result_;
};

}  // namespace vusk
