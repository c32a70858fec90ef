// The pure decoding of the server's replies into a QueryResult. Every
// decoder raises IOError "Malformed reply: ..." for bytes that break a
// limit of the encoding and never reads outside the bytes it is given; a
// result set that would take more memory than its bound raises IOError
// "Reply too large: ..." instead.
#pragma once

#include <cstdint>

#include "common/errors.h"
#include "quelmdb_client/query_result.h"
#include "quelmdb_client/wire_kinds.h"

namespace vusk {

// Replies that announce more payload than this are refused as malformed
// before any of it is received.
inline constexpr std::uint32_t kMaxPayload = 1u << 30;

// Rows of a result set without columns take no payload bytes, so their
// number is bounded on its own; more are refused as malformed.
inline constexpr std::uint32_t kMaxColumnlessRows = 1u << 16;

// A result set whose decoded columns, rows and texts would take more heap
// memory than this is refused as too large, before it does (see
// result_memory.h for what is counted).
inline constexpr std::uint64_t kMaxResultMemory = 1ull << 30;

struct MessageHeader {
  std::uint32_t kind = 0;
  std::uint32_t payloadLength = 0;
  std::uint32_t requestId = 0;
};

// Returns the 12 header bytes decoded; the kind must lie in 1 to 137 and
// the payload length must not exceed kMaxPayload. Bytes after the first
// 12 are not looked at.
MessageHeader decodeHeader(ByteView header);

// Decodes an mkResultSet payload into columns, columnTypes, rows and
// rowCount of `result`; bytes after the last value are ignored. Raises
// IOError "Reply too large: ..." naming memoryBound, and no malformed
// reply, when the decoded result would take more memory than that.
// REQUIRES: memoryBound < 2^62.
void decodeResultSet(ByteView payload, QueryResult& result,
                     std::uint64_t memoryBound = kMaxResultMemory);

// Returns true for a server error reply: an mkError of at least 8 bytes
// (its code and the length of its message).
bool isServerError(std::uint32_t kind, ByteView payload) noexcept;

// Returns the IOError "Error <code>: <message>" of a server error reply;
// raises a malformed reply when its message runs past the payload.
// REQUIRES: isServerError(mkError, payload).
IOError serverError(ByteView payload);

// Applies one reply to `result` by its kind: a server error raises its
// IOError; mkComplete sets affectedRows; mkResultSet decodes under
// memoryBound; everything else leaves it as it is. Returns true when a
// closing message must be read next (mkResultSet).
bool applyReply(std::uint32_t kind, ByteView payload, QueryResult& result,
                std::uint64_t memoryBound = kMaxResultMemory);

// Returns the count of an mkComplete payload (its first 4 bytes).
std::uint32_t completeCount(ByteView payload);

}  // namespace vusk
