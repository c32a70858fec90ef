// The text of one row value, made in place at the end of its row: the
// step that decoding a result set takes for every value, inline in its
// loop. Scalars are read and turned into text in one pass; arrays and
// objects are checked member by member and only their count is kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quelmdb_client/float_text.h"
#include "quelmdb_client/result_memory.h"
#include "quelmdb_client/value_body.h"
#include "quelmdb_client/value_decode.h"
#include "quelmdb_client/wire_encoding.h"

namespace vusk {

// Decodes the value at pos and appends its text, the one that
// wireValueToString gives, to `texts` without a temporary. Counts the
// text's buffer in `memory`: a string's before it is copied out of the
// bytes, the short text of any other value once it is made.
[[gnu::always_inline]] inline void appendValueText(std::vector<std::string>& texts, ByteView bytes,
                                                   std::int64_t& pos, ResultMemory& memory) {
  const std::int64_t start = pos;
  const std::uint8_t kind = readValueKind(bytes, pos);
  if (isContainerKind(kind)) {
    pos = start;
    const std::uint32_t count = checkContainer(bytes, pos);
    const bool array = kind == static_cast<std::uint8_t>(FieldKind::fkArray);
    appendCountText(texts.emplace_back(), array ? "array" : "object", count);
    memory.take(ResultMemory::textBlockSize(texts.back().capacity()));
    return;
  }
  readScalar(kind, bytes, pos, [&](auto tag, ByteView body) {
    using enum FieldKind;
    constexpr FieldKind k = decltype(tag)::value;
    if constexpr (k == fkNull) {
      texts.emplace_back();  // the empty text takes no block
    } else if constexpr (k == fkBool) {
      texts.emplace_back(body[0] != 0 ? std::string_view("true") : std::string_view("false"));
    } else if constexpr (k == fkString || k == fkJson) {
      memory.take(ResultMemory::textBlockSize(body.size()));
      texts.emplace_back(reinterpret_cast<const char*>(body.data()), body.size());
    } else {
      if constexpr (isIntegerKind(k)) {
        char digits[kMaxIntegerText];
        texts.emplace_back(digits, writeInteger(digits, bodySigned(body)));
      } else if constexpr (k == fkFloat32) {
        appendFloat32Text(texts.emplace_back(), bodyFloat32(body));
      } else if constexpr (k == fkFloat64) {
        appendFloat64Text(texts.emplace_back(), bodyFloat64(body));
      } else if constexpr (k == fkBytes) {
        appendCountText(texts.emplace_back(), "bytes", body.size());
      } else {
        static_assert(k == fkVector);
        appendCountText(texts.emplace_back(), "vector", body.size() / 4);
      }
      memory.take(ResultMemory::textBlockSize(texts.back().capacity()));
    }
  });
}

}  // namespace vusk
