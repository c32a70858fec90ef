// Requests as the server receives them: the 12-byte header and the
// query payload (u32 n, n bytes of SQL text, one 0x00 byte).
#pragma once

#include <cstdint>
#include <string>

#include "quelmdb_client/wire_kinds.h"

namespace vusk {

// A request that announces a longer payload is refused before any of it
// is received, and its connection dropped.
inline constexpr std::uint32_t kMaxRequestPayload = 64u << 20;

struct RequestHeader {
  std::uint32_t kind = 0;
  std::uint32_t payloadLength = 0;
  std::uint32_t requestId = 0;
};

// Returns the three fields of a header. REQUIRES: header.size() == kHeaderSize.
RequestHeader decodeRequestHeader(ByteView header);

// Returns the SQL text of a query payload. Raises ValueError when the
// payload is shorter than 5 bytes, when the length field runs past it,
// when bytes follow the final byte, or when that byte is not 0x00.
std::string decodeQueryPayload(ByteView payload);

}  // namespace vusk
