// Feeds arbitrary bytes to the response parser as the stream from the
// server. The first byte chooses the chunk size in which the stream
// arrives. Any error other than an IOError, a sanitizer report, or a
// result that breaks its own invariants is a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/errors.h"
#include "reply_stream.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunkSize = static_cast<std::size_t>(data[0]) + 1;
  const vusk::ByteView stream(data + 1, size - 1);
  try {
    const vusk::test::StreamReply reply = vusk::test::readReply(stream, chunkSize);
    const vusk::QueryResult& result = reply.result;
    require(reply.consumed <= stream.size());
    require(result.columns.size() == result.columnTypes.size());
    require(result.rowCount == static_cast<std::int64_t>(result.rows.size()));
    for (const auto& row : result.rows) require(row.size() == result.columns.size());
    require(result.affectedRows >= 0 && result.affectedRows <= 0xFFFFFFFFll);
  } catch (const vusk::IOError&) {
    // Connection closed, a server error or a malformed reply: all orderly.
  }
  return 0;
}
