// Decoding the server's replies: headers, result sets, and what each kind
// of reply does to the result.
#include "quelmdb_client/response_decode.h"

#include <string>

#include "common/errors.h"
#include "quelmdb_client/result_memory.h"
#include "quelmdb_client/row_text.h"
#include "quelmdb_client/wire_encoding.h"

namespace vusk {

namespace {

// The fewest bytes one column takes before the rows: the length of its
// name and its kind byte.
constexpr std::uint64_t kMinColumnBytes = 5;

constexpr std::uint32_t code(MessageKind kind) { return static_cast<std::uint32_t>(kind); }

}  // namespace

// Reads three 4-byte numbers in order, each read moving pos on. The length is checked here because
// ResponseParser asks for that many bytes next: 1073741824 passes, 1073741825 is refused.
MessageHeader decodeHeader(ByteView header) {
  std::int64_t pos = 0;
  MessageHeader decoded;
  decoded.kind = readUint32(header, pos);
  if (decoded.kind < kFirstMessageKind || decoded.kind > kLastMessageKind) {
    raiseMalformed("message kind " + std::to_string(decoded.kind) + " is not 1 to 137");
  }
  decoded.payloadLength = readUint32(header, pos);
  if (decoded.payloadLength > kMaxPayload) {
    raiseMalformed("a payload of " + std::to_string(decoded.payloadLength) +
                   " bytes is larger than the " + std::to_string(kMaxPayload) + " bytes accepted");
  }
  decoded.requestId = readUint32(header, pos);
  return decoded;
}

// Appends to the vectors of result without clearing them, so they must be empty on entry. When it
// raises, the columns and rows decoded so far stay there and rowCount is not set.
void decodeResultSet(ByteView payload, QueryResult& result, std::uint64_t memoryBound) {
  using Row = std::vector<std::string>;
  ResultMemory memory(memoryBound);
  std::int64_t pos = 0;
  const std::uint32_t columnCount = readCount(payload, pos, kMinColumnBytes);
  // With 3 columns and a 32-byte std::string this is 96 bytes, counted as a 112-byte block; the
  // same figure is charged again for each row's array.
  const std::uint64_t textsBlock = ResultMemory::blockSize(columnCount * sizeof(std::string));
  memory.take(2 * textsBlock);  // the names and the kind names
  result.columns.reserve(columnCount);
  for (std::uint32_t i = 0; i < columnCount; ++i) {
    const ByteView name = readStringView(payload, pos);
    // The name is still a view into the payload, so a refusal here comes before its copy is made.
    memory.take(ResultMemory::textBlockSize(name.size()));
    result.columns.emplace_back(reinterpret_cast<const char*>(name.data()), name.size());
  }
  result.columnTypes.reserve(columnCount);
  for (std::uint32_t i = 0; i < columnCount; ++i) {
    const std::uint8_t kind = readByte(payload, pos);
    if (kind > kLastFieldKind) {
      raiseMalformed("column kind " + std::to_string(kind) + " of column " + std::to_string(i + 1) +
                     " is not 0 to 13");
    }
    result.columnTypes.emplace_back(fieldKindName(kind));
    // Counted from the capacity the string really got, hence after it was built.
    memory.take(ResultMemory::textBlockSize(result.columnTypes.back().capacity()));
  }

  // Each value takes at least its kind byte; rows without columns take no
  // bytes at all, so their number has a bound of its own.
  const std::int64_t rowCountAt = pos;
  // A row takes at least columnCount bytes: with 4 columns and 20 bytes left, no more than 5 rows
  // can follow.
  const std::uint32_t rowCount = readCount(payload, pos, columnCount);
  if (columnCount == 0 && rowCount > kMaxColumnlessRows) {
    raiseMalformed(std::to_string(rowCount) + " rows without columns at offset " +
                   std::to_string(rowCountAt) + " are more than the " +
                   std::to_string(kMaxColumnlessRows) + " accepted");
  }
  memory.take(ResultMemory::blockSize(std::uint64_t{rowCount} * sizeof(Row)));
  result.rows.reserve(rowCount);
  for (std::uint32_t r = 0; r < rowCount; ++r) {
    // Charged row by row, so that the bound can stop the loop before this row's array is
    // allocated.
    memory.take(textsBlock);
    Row& row = result.rows.emplace_back();
    row.reserve(columnCount);
    for (std::uint32_t c = 0; c < columnCount; ++c) appendValueText(row, payload, pos, memory);
  }
  result.rowCount = rowCount;
}

std::uint32_t completeCount(ByteView payload) {
  std::int64_t pos = 0;
  return readUint32(payload, pos);
}

// A shorter mkError does not count as a server error, and applyReply then leaves the result as it
// is.
bool isServerError(std::uint32_t kind, ByteView payload) noexcept {
  constexpr std::size_t kErrorReplyMinimum = 8;  // code and message length
  return kind == code(MessageKind::mkError) && payload.size() >= kErrorReplyMinimum;
}

// Code 42 with the message "no table" gives "Error 42: no table"; an empty message leaves the text
// ending after the colon and space.
IOError serverError(ByteView payload) {
  std::int64_t pos = 0;
  const std::uint32_t errorCode = readUint32(payload, pos);
  const ByteView message = readStringView(payload, pos);
  std::string text = "Error ";
  text.append(std::to_string(errorCode));
  text.append(": ");
  text.append(reinterpret_cast<const char*>(message.data()), message.size());
  return IOError(std::move(text));
}

bool applyReply(std::uint32_t kind, ByteView payload, QueryResult& result,
                std::uint64_t memoryBound) {
  // The payload of an mkOk is not looked at, whatever its length.
  if (kind == code(MessageKind::mkOk)) return false;
  if (isServerError(kind, payload)) throw serverError(payload);
  if (kind == code(MessageKind::mkResultSet)) {
    decodeResultSet(payload, result, memoryBound);
    return true;
  }
  // The unsigned 32-bit count widens into a signed 64-bit field, so 4294967295 stays positive.
  if (kind == code(MessageKind::mkComplete)) result.affectedRows = completeCount(payload);
  return false;
}

}  // namespace vusk
