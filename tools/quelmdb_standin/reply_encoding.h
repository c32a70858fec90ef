// The server's replies, whole messages (header and payload) ready to send.
#pragma once

#include <cstdint>
#include <string_view>

#include "quelmdb_client/wire_kinds.h"
#include "sql_engine.h"

namespace vusk {

// The error code of replies to requests that break the protocol; SQL
// errors carry SQLite's own result codes, which stay below 256.
inline constexpr std::uint32_t kBadRequestCode = 400;

// Returns header and payload of one message of `kind`.
// REQUIRES: payload.size() < 2^32.
Bytes frameReply(MessageKind kind, std::uint32_t requestId, ByteView payload);

// Returns an mkError message: the code, then the message as a string field.
Bytes encodeErrorReply(std::uint32_t code, std::string_view message, std::uint32_t requestId);

// Returns what answers a query: an mkResultSet followed by an mkComplete
// carrying the row count, a lone mkComplete with the change count, or an
// mkError with SQLite's code and message.
Bytes encodeAnswer(const SqlAnswer& answer, std::uint32_t requestId);

}  // namespace vusk
