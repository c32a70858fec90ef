// The decoded answer of one statement, and the pure decoding of the
// server's replies into it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quelmdb_client/wire_encoding.h"

namespace vusk {

struct QueryResult {
  std::vector<std::string> columns;
  std::vector<std::string> columnTypes;
  std::vector<std::vector<std::string>> rows;
  std::int64_t rowCount = 0;
  std::int64_t affectedRows = 0;
};

// Replies that announce more payload than this are refused as malformed
// before any of it is received.
inline constexpr std::uint32_t kMaxPayload = 1u << 30;

struct MessageHeader {
  std::uint32_t kind = 0;
  std::uint32_t payloadLength = 0;
  std::uint32_t requestId = 0;
};

// Reads the 12 header bytes; the kind must lie in 1 to 137 and the
// payload length must not exceed kMaxPayload.
MessageHeader decodeHeader(ByteView header);

// Decodes an mkResultSet payload into columns, columnTypes, rows and
// rowCount of `result`.
void decodeResultSet(ByteView payload, QueryResult& result);

// Applies one reply to `result` by its kind: mkError with at least 8
// bytes raises IOError "Error <code>: <message>"; mkComplete sets
// affectedRows; mkResultSet decodes; everything else leaves it as it is.
// Returns true when a closing message must be read next (mkResultSet).
bool applyReply(std::uint32_t kind, ByteView payload, QueryResult& result);

// The count of an mkComplete payload (its first 4 bytes).
std::uint32_t completeCount(ByteView payload);

}  // namespace vusk
