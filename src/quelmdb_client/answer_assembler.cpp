#include "quelmdb_client/answer_assembler.h"

#include "common/errors.h"

namespace vusk {

std::size_t AnswerAssembler::wanted() const noexcept {
  switch (state_) {
    case State::firstHeader:
    case State::closingHeader:
      return kHeaderSize;
    case State::firstPayload:
    case State::closingPayload:
      return header_.payloadLength;
    case State::done:
    case State::failed:
    case State::outOfStep:
      break;
  }
  return 0;
}

bool AnswerAssembler::done() const noexcept { return state_ == State::done; }

void AnswerAssembler::feed(ByteView received) {
  check(state_ != State::done && state_ != State::failed && state_ != State::outOfStep,
        "AnswerAssembler fed after it finished");
  check(received.size() <= wanted(), "AnswerAssembler fed more bytes than it wanted");
  // Stays out of step unless the step below returns normally and sets the
  // next state, or names a failure that leaves the stream in step: any
  // error leaves the assembler spent.
  const State current = state_;
  state_ = State::outOfStep;
  switch (current) {
    case State::firstHeader:
      if (received.size() < kHeaderSize) {
        state_ = State::failed;  // the stream has ended: nothing is left to misread
        throw IOError("Connection closed");
      }
      header_ = decodeHeader(received);
      state_ = State::firstPayload;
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
      header_ = decodeHeader(received);
      state_ = State::closingPayload;
      if (header_.payloadLength == 0) onClosingPayload({});
      break;
    case State::closingPayload:
      onClosingPayload(received);
      break;
    case State::done:
    case State::failed:
    case State::outOfStep:
      break;
  }
}

void AnswerAssembler::onFirstPayload(ByteView payload) {
  state_ = State::outOfStep;
  if (isServerError(header_.kind, payload)) {
    IOError error = serverError(payload);
    state_ = State::failed;  // read whole: the next message starts in step
    throw error;
  }
  const bool closingFollows = applyReply(header_.kind, payload, result_, memoryBound_);
  state_ = closingFollows ? State::closingHeader : State::done;
}

void AnswerAssembler::onClosingPayload(ByteView payload) {
  state_ = State::outOfStep;
  // Only a completion counts here; any other closing message is dropped.
  if (header_.kind == static_cast<std::uint32_t>(MessageKind::mkComplete)) {
    result_.affectedRows = completeCount(payload);
  }
  state_ = State::done;
}

QueryResult AnswerAssembler::take() {
  check(done(), "AnswerAssembler result taken before it was done");
  return std::move(result_);
}

}  // namespace vusk
