// Feeds arbitrary bytes to the answer assembler as the stream from the
// server, received through the client's own ReceiveBuffer. The first byte
// chooses the size of the reads in which the stream arrives, the second
// the size of the read-ahead buffer (1 to 256 bytes, so that replies
// longer than it take the path of a buffer of their own). Any error other
// than an IOError, a sanitizer report, or a result that breaks its own
// invariants is a crash.
//
// The same bytes also go to both value decoders, which must agree: the
// tree decoder (deserializeValue, then wireValueToString) and the direct
// text decoder that rows use. They are run over the rows of a result set
// at the start of the stream, value after value, or over the whole stream
// when it starts with no result set.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/errors.h"
#include "quelmdb_client/value_decode.h"
#include "quelmdb_client/value_text.h"
#include "quelmdb_client/wire_encoding.h"
#include "support/chunked_stream.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

// Returns the bytes from the first row of the result set at the start of
// the stream to the end of its payload; the whole stream when it starts
// with no result set or its columns are cut short.
vusk::ByteView rowBytes(vusk::ByteView stream) {
  try {
    std::int64_t pos = 0;
    const std::uint32_t kind = vusk::readUint32(stream, pos);
    const std::uint32_t length = vusk::readUint32(stream, pos);
    vusk::readUint32(stream, pos);  // the request id
    if (kind != static_cast<std::uint32_t>(vusk::MessageKind::mkResultSet)) return stream;
    const vusk::ByteView afterHeader = stream.subspan(vusk::kHeaderSize);
    const vusk::ByteView payload =
        afterHeader.first(std::min<std::size_t>(length, afterHeader.size()));
    pos = 0;
    const std::uint32_t columns = vusk::readUint32(payload, pos);
    for (std::uint32_t c = 0; c < columns; ++c) vusk::readStringView(payload, pos);
    vusk::readRaw(payload, pos, columns);
    vusk::readUint32(payload, pos);
    return payload.subspan(static_cast<std::size_t>(pos));
  } catch (const vusk::IOError&) {
    return stream;
  }
}

// Decodes the bytes as values, one after another, with both decoders;
// traps when a text, an end position or the failing of one differs.
void compareDecoders(vusk::ByteView bytes) {
  std::int64_t pos = 0;
  while (pos < static_cast<std::int64_t>(bytes.size())) {
    std::int64_t treeEnd = pos;
    std::optional<std::string> tree;
    try {
      const vusk::WireValue value = vusk::deserializeValue(bytes, treeEnd);
      tree = vusk::wireValueToString(value);
    } catch (const vusk::IOError&) {
    }
    std::int64_t textEnd = pos;
    std::optional<std::string> text;
    try {
      text = vusk::deserializeValueText(bytes, textEnd);
    } catch (const vusk::IOError&) {
    }
    require(tree.has_value() == text.has_value());
    if (!tree) return;
    require(*tree == *text && treeEnd == textEnd);
    pos = treeEnd;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t chunkSize = static_cast<std::size_t>(data[0]) + 1;
  const std::size_t readAheadSize = static_cast<std::size_t>(data[1]) + 1;
  const vusk::ByteView stream(data + 2, size - 2);
  try {
    vusk::AnswerAssembler assembler;
    const vusk::test::StreamReply reply =
        vusk::test::readReply(stream, chunkSize, assembler, readAheadSize);
    const vusk::QueryResult& result = reply.result;
    require(reply.consumed <= stream.size());
    require(result.columns.size() == result.columnTypes.size());
    require(result.rowCount == static_cast<std::int64_t>(result.rows.size()));
    for (const auto& row : result.rows) require(row.size() == result.columns.size());
    require(result.affectedRows >= 0 && result.affectedRows <= 0xFFFFFFFFll);
  } catch (const vusk::IOError&) {
    // Connection closed, a server error or a malformed reply: all orderly.
  }
  compareDecoders(rowBytes(stream));
  return 0;
}
