#include "connection.h"

#include <algorithm>
#include <array>
#include <asio/experimental/as_tuple.hpp>
#include <asio/read.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <new>
#include <optional>
#include <string>

#include "common/errors.h"
#include "reply_encoding.h"
#include "request_decoding.h"

namespace vusk {

namespace {

using asio::ip::tcp;
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

// Payloads are received in pieces of this size, so that memory follows
// the bytes that arrived and not the length a header announced.
constexpr std::size_t kReceivePiece = 64 * 1024;

// Returns true once `length` bytes are in `payload`; false when the
// connection ended first.
asio::awaitable<bool> receivePayload(tcp::socket& socket, std::uint32_t length, Bytes& payload) {
  payload.clear();
  while (payload.size() < length) {
    const std::size_t received = payload.size();
    const std::size_t piece = std::min<std::size_t>(kReceivePiece, length - received);
    payload.resize(received + piece);
    auto [failure, count] =
        co_await asio::async_read(socket, asio::buffer(payload.data() + received, piece), kNoThrow);
    if (failure) co_return false;
  }
  co_return true;
}

std::string describeAnswer(const SqlAnswer& answer) {
  if (const auto* rows = std::get_if<ResultRows>(&answer)) {
    return std::to_string(rows->rowCount) + " rows";
  }
  if (const auto* count = std::get_if<ChangeCount>(&answer)) {
    return std::to_string(count->changes) + " changed";
  }
  const auto& failure = std::get<SqlFailure>(answer);
  return "error " + std::to_string(failure.code) + ": " + printableText(failure.message);
}

Bytes answerQuery(ByteView payload, std::uint32_t requestId, SqlEngine& engine,
                  const StandinLog& log, const std::string& who) {
  std::string sql;
  try {
    sql = decodeQueryPayload(payload);
  } catch (const ValueError& broken) {
    log.line(who + "refused query: " + broken.message());
    return encodeErrorReply(kBadRequestCode, broken.message(), requestId);
  }
  const SqlAnswer answer = engine.run(sql);
  if (log.verbose()) log.line(who + printableText(sql) + " -> " + describeAnswer(answer));
  return encodeAnswer(answer, requestId);
}

std::string peerText(const tcp::socket& socket) {
  asio::error_code failure;
  const tcp::endpoint peer = socket.remote_endpoint(failure);
  if (failure) return "an unknown peer";
  return peer.address().to_string() + ":" + std::to_string(peer.port());
}

// Serves requests until the client closes or breaks the protocol.
// `unanswered` holds the id of a request from its header until its reply
// has been sent.
asio::awaitable<void> serveRequests(tcp::socket& socket, SqlEngine& engine, const StandinLog& log,
                                    const std::string& who,
                                    std::optional<std::uint32_t>& unanswered) {
  log.line(who + "opened from " + peerText(socket));
  asio::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  std::array<std::uint8_t, kHeaderSize> headerBytes{};
  Bytes payload;
  for (;;) {
    auto [headerFailure, headerCount] =
        co_await asio::async_read(socket, asio::buffer(headerBytes), kNoThrow);
    if (headerFailure) {
      if (headerCount > 0) log.line(who + "dropped in the middle of a header");
      co_return;
    }
    const RequestHeader header = decodeRequestHeader(headerBytes);
    unanswered = header.requestId;
    if (header.payloadLength > kMaxRequestPayload) {
      const std::string refusal = "payload of " + std::to_string(header.payloadLength) +
                                  " bytes exceeds the limit of " +
                                  std::to_string(kMaxRequestPayload);
      log.line(who + refusal + "; closing");
      const Bytes reply = encodeErrorReply(kBadRequestCode, refusal, header.requestId);
      co_await asio::async_write(socket, asio::buffer(reply), kNoThrow);
      co_return;
    }
    if (!co_await receivePayload(socket, header.payloadLength, payload)) {
      log.line(who + "dropped in the middle of a payload");
      co_return;
    }
    Bytes reply;
    if (header.kind == static_cast<std::uint32_t>(MessageKind::mkClose)) {
      log.line(who + "closed by the client");
      co_return;
    } else if (header.kind == static_cast<std::uint32_t>(MessageKind::mkQuery)) {
      reply = answerQuery(payload, header.requestId, engine, log, who);
    } else {
      const std::string refusal = "unknown message kind " + std::to_string(header.kind);
      log.line(who + refusal);
      reply = encodeErrorReply(kBadRequestCode, refusal, header.requestId);
    }
    auto [sendFailure, sent] = co_await asio::async_write(socket, asio::buffer(reply), kNoThrow);
    if (sendFailure) {
      log.line(who + "reply not sent: " + sendFailure.message());
      co_return;
    }
    unanswered.reset();
  }
}

// Answers the unanswered request, if any, with an mkError, unless even
// that cannot be built; the caller then drops the connection.
asio::awaitable<void> refuseForLackOfMemory(tcp::socket& socket, const StandinLog& log,
                                            std::uint64_t connectionNumber,
                                            std::optional<std::uint32_t> unanswered) {
  Bytes reply;
  try {
    if (unanswered) reply = encodeAnswer(outOfMemoryFailure(), *unanswered);
    log.line("connection " + std::to_string(connectionNumber) + ": out of memory; closing");
  } catch (const std::bad_alloc&) {
    // Whatever was built still goes.
  }
  if (!reply.empty()) co_await asio::async_write(socket, asio::buffer(reply), kNoThrow);
}

}  // namespace

// Memory that runs out while one connection is served (a result set near
// its bound, say) ends that connection only: its buffers are freed as the
// exception unwinds, and the others go on.
asio::awaitable<void> serveConnection(tcp::socket socket, SqlEngine& engine, const StandinLog& log,
                                      std::uint64_t connectionNumber) {
  std::optional<std::uint32_t> unanswered;
  bool outOfMemory = false;
  try {
    const std::string who = "connection " + std::to_string(connectionNumber) + ": ";
    co_await serveRequests(socket, engine, log, who, unanswered);
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  if (outOfMemory) co_await refuseForLackOfMemory(socket, log, connectionNumber, unanswered);
}

}  // namespace vusk
