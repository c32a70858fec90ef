// Writes the fuzz seed corpus: one file per well-formed conversation and
// way of receiving it, each a read-size byte and a read-ahead-size byte
// followed by the stream from the server.
// Usage: fuzz_seed_writer <directory>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "quelmdb_client/value_decode.h"
#include "support/wire_bytes.h"

namespace {

using namespace vusk::test;
using vusk::Bytes;

// Returns a result set of one column and one row holding `depth` arrays,
// each the only element of the one around it, then its completion.
Bytes nestedReply(int depth) {
  Bytes value;
  for (int level = 1; level <= depth; ++level) {
    value.push_back(0x0A);
    vusk::writeUint32(value, level < depth ? 1 : 0);
  }
  return cat({message(kResultSet, cat({u32(1), str("v"), hex("0A"), u32(1), value})),
              message(kComplete, u32(1))});
}

std::vector<std::pair<std::string, Bytes>> seeds() {
  const Bytes columns = cat({u32(2), str("id"), str("name"), hex("0508")});
  const Bytes exampleRows = cat({u32(1), hex("05 0000000000000001 08 00000001 61")});
  // One row holding a value of every kind, containers nested.
  // clang-format off
  const Bytes everyKind = cat({
      u32(14), str("a"), str("b"), str("c"), str("d"), str("e"), str("f"), str("g"), str("h"),
      str("i"), str("j"), str("k"), str("l"), str("m"), str("n"),
      hex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D"), u32(1),
      hex("00 0102 02FF 03FFFE 0480000000 058000000000000000 060000803F 07000000000000F03F"),
      hex("08"), str("text"), hex("09 00000002 AABB"),
      hex("0A 00000002 0A00000001 00 0B00000001"), str("k"), hex("0D"), str("[1]"),
      hex("0B 00000002"), str("k"), hex("01 01"), str("k"), hex("0A 00000000"),
      hex("0C 00000002 0000803F 000020C0"), hex("0D"), str("{\"a\":1}"),
  });
  // clang-format on
  return {
      {"example",
       cat({message(kResultSet, cat({columns, exampleRows})), message(kComplete, u32(1))})},
      {"every_kind", cat({message(kResultSet, everyKind), message(kComplete, u32(1))})},
      {"no_rows_then_error", cat({message(kResultSet, cat({columns, u32(0)})),
                                  message(kError, cat({u32(5), str("x")}))})},
      {"no_columns", cat({message(kResultSet, cat({u32(0), u32(3)}))})},
      {"ok", message(kOk, hex("0102"))},
      {"ok_then_complete", cat({message(kOk, {}), message(kComplete, u32(4))})},
      {"complete", message(kComplete, hex("00000007 FF"))},
      {"error", message(kError, cat({u32(42), str("abc")}))},
      {"short_error", message(kError, hex("000000"))},
      {"other_kind", message(0x85, hex("00"))},
      // At the nesting bound, and one level beyond it.
      {"nested_1000", nestedReply(vusk::kMaxNesting)},
      {"nested_1001", nestedReply(vusk::kMaxNesting + 1)},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seed_writer <directory>\n");
    return 1;
  }
  // Reads of 1 and 7 bytes into a read-ahead of 256 bytes, and reads of
  // 7 bytes into one of 16, which longer payloads outgrow.
  const struct {
    unsigned char chunkChoice;
    unsigned char readAheadChoice;
  } receives[] = {{0, 255}, {6, 255}, {6, 15}};
  for (const auto& [name, stream] : seeds()) {
    for (const auto& receive : receives) {
      const std::string path = std::string(argv[1]) + "/" + name + "_" +
                               std::to_string(receive.chunkChoice + 1) + "_" +
                               std::to_string(receive.readAheadChoice + 1);
      std::FILE* file = std::fopen(path.c_str(), "wb");
      if (file == nullptr) {
        std::perror(path.c_str());
        return 1;
      }
      const bool written = std::fputc(receive.chunkChoice, file) != EOF &&
                           std::fputc(receive.readAheadChoice, file) != EOF &&
                           std::fwrite(stream.data(), 1, stream.size(), file) == stream.size();
      if (std::fclose(file) != 0 || !written) {
        std::perror(path.c_str());
        return 1;
      }
    }
  }
  return 0;
}
