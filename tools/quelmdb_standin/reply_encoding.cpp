/*
 * Turns the engine's answers into framed messages of kind, payload length and request id, followed
 * by the payload. Short replies build their payload first and pass through frameReply, while
 * result sets are written straight into the outgoing buffer and have their length patched in. Each
 * message of an answer carries the id of the request.
 */
#include "reply_encoding.h"

#include <algorithm>

#include "common/errors.h"
#include "value_encoding.h"

namespace vusk {

namespace {

Bytes encodeComplete(std::uint32_t count, std::uint32_t requestId) {
  Bytes payload;
  appendU32(payload, count);
  return frameReply(MessageKind::mkComplete, requestId, payload);
}

// Built in place: the rows may be large, so they are copied only once.
Bytes encodeResultSet(const ResultRows& rows, std::uint32_t requestId) {
  Bytes messages;
  appendU32(messages, static_cast<std::uint32_t>(MessageKind::mkResultSet));
  appendU32(messages, 0);  // payload length, set below
  appendU32(messages, requestId);
  appendU32(messages, static_cast<std::uint32_t>(rows.columnNames.size()));
  for (const auto& name : rows.columnNames) appendStringField(messages, name);
  for (const FieldKind kind : rows.columnKinds) messages.push_back(static_cast<std::uint8_t>(kind));
  appendU32(messages, rows.rowCount);
  messages.insert(messages.end(), rows.encodedRows.begin(), rows.encodedRows.end());
  // Measured before the mkComplete is appended, so the length covers the result set alone: with a
  // 12-byte header, a 112-byte buffer gives 100.
  const std::size_t payloadLength = messages.size() - kHeaderSize;
  // Checked before the cast below, which would otherwise silently cut the length to 32 bits.
  check(payloadLength <= UINT32_MAX, "payloadLength <= UINT32_MAX");
  Bytes length;
  appendU32(length, static_cast<std::uint32_t>(payloadLength));
  // Offset 4 skips the kind field, so the copy overwrites the four zero bytes reserved for the
  // length and moves nothing.
  std::copy(length.begin(), length.end(), messages.begin() + 4);
  const Bytes complete = encodeComplete(rows.rowCount, requestId);
  messages.insert(messages.end(), complete.begin(), complete.end());
  return messages;
}

}  // namespace

Bytes frameReply(MessageKind kind, std::uint32_t requestId, ByteView payload) {
  check(payload.size() <= UINT32_MAX, "payload.size() <= UINT32_MAX");
  Bytes message;
  message.reserve(kHeaderSize + payload.size());
  appendU32(message, static_cast<std::uint32_t>(kind));
  appendU32(message, static_cast<std::uint32_t>(payload.size()));
  appendU32(message, requestId);
  message.insert(message.end(), payload.begin(), payload.end());
  return message;
}

Bytes encodeErrorReply(std::uint32_t code, std::string_view message, std::uint32_t requestId) {
  Bytes payload;
  appendU32(payload, code);
  appendStringField(payload, message);
  return frameReply(MessageKind::mkError, requestId, payload);
}

Bytes encodeAnswer(const SqlAnswer& answer, std::uint32_t requestId) {
  if (const auto* rows = std::get_if<ResultRows>(&answer)) return encodeResultSet(*rows, requestId);
  if (const auto* count = std::get_if<ChangeCount>(&answer)) {
    return encodeComplete(count->changes, requestId);
  }
  // The two earlier cases have returned, so only a failure is left here.
  const auto& failure = std::get<SqlFailure>(answer);
  return encodeErrorReply(failure.code, failure.message, requestId);
}

}  // namespace vusk
