/*
 * Walks one query's answer through its states: wanted() gives the size of the next receive and
 * feed() consumes what came. Both headers are decoded into the same header_, whose payloadLength
 * sizes the following receive and whose kind decides what those bytes do. The caller alternates
 * the two until done(), then moves the result out with take().
 */
#include "quelmdb_client/response_parser.h"

#include "common/errors.h"

namespace vusk {

std::size_t ResponseParser::wanted() const noexcept {
  switch (state_) {
    case State::firstHeader:
    case State::closingHeader:
      return kHeaderSize;
    case State::firstPayload:
    case State::closingPayload:
      return header_.payloadLength;
    case State::done:
    case State::failed:
      break;
  }
  return 0;
}

bool ResponseParser::done() const noexcept { return state_ == State::done; }

void ResponseParser::feed(ByteView received) {
  check(state_ != State::done && state_ != State::failed, "ResponseParser fed after it finished");
  check(received.size() <= wanted(), "ResponseParser fed more bytes than it wanted");
  // Stays failed unless the step below returns normally and sets the next
  // state, so an error leaves the parser spent.
  const State current = state_;
  state_ = State::failed;
  switch (current) {
    case State::firstHeader:
      if (received.size() < kHeaderSize) throw IOError("Connection closed");
      header_ = decodeHeader(received);
      state_ = State::firstPayload;
      // An empty payload is handled at once, so wanted() is 0 only when the parser has finished or
      // failed.
      if (header_.payloadLength == 0) onFirstPayload({});
      break;
    case State::firstPayload:
      onFirstPayload(received);
      break;
    case State::closingHeader:
      // The server may close instead of sending the closing message.
      if (received.size() < kHeaderSize) {
        state_ = State::done;
        break;
      }
      // A malformed closing header raises and fails the whole query, although its rows are already
      // decoded.
      header_ = decodeHeader(received);
      state_ = State::closingPayload;
      if (header_.payloadLength == 0) onClosingPayload({});
      break;
    case State::closingPayload:
      onClosingPayload(received);
      break;
    case State::done:
    case State::failed:
      break;
  }
}

void ResponseParser::onFirstPayload(ByteView payload) {
  // Set again because feed() has already moved on to firstPayload when the payload is empty; an
  // error from applyReply must still leave the parser failed.
  state_ = State::failed;
  const bool closingFollows = applyReply(header_.kind, payload, result_);
  state_ = closingFollows ? State::closingHeader : State::done;
}

void ResponseParser::onClosingPayload(ByteView payload) {
  state_ = State::failed;
  // Only a completion counts here; any other closing message is dropped.
  if (header_.kind == static_cast<std::uint32_t>(MessageKind::mkComplete)) {
    // Only affectedRows changes; rowCount keeps the number of rows decoded from the result set.
    result_.affectedRows = completeCount(payload);
  }
  state_ = State::done;
}

QueryResult ResponseParser::take() {
  check(done(), "ResponseParser result taken before it was done");
  return std::move(result_);
}

}  // namespace vusk
