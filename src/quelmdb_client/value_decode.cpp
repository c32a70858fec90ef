// Decoding typed values. One walker reads the structure of a value, arrays
// and objects included, with an explicit stack instead of recursion, and
// enforces every limit; a sink decides what is kept: the whole WireValue
// tree, or only the count of the outermost array or object.
#include "quelmdb_client/value_decode.h"

#include <string>
#include <vector>

#include "common/errors.h"
#include "quelmdb_client/result_memory.h"
#include "quelmdb_client/row_text.h"
#include "quelmdb_client/value_body.h"
#include "quelmdb_client/wire_encoding.h"

namespace vusk {

namespace {

// The fewest bytes one member can take: an array element is at least its
// kind byte, an object member at least its key's length and a kind byte.
constexpr std::uint64_t kMinElementBytes = 1;
constexpr std::uint64_t kMinMemberBytes = 5;

// Walks the value at pos, calling on `sink`:
//   scalar(tag, body)   a value of any kind but array and object, its
//                       kind as readScalar hands it on (KindTag)
//   key(bytes, pos)     reads the key of the next object member
//   open(kind, count)   an array or object of `count` members begins
//   close()             the innermost open array or object ends
template <typename Sink>
void walkValue(ByteView bytes, std::int64_t& pos, Sink& sink) {
  struct Level {
    std::uint32_t unstarted;  // members not begun yet
    bool object;
  };
  // A fixed stack (8 KB) rather than a heap one: rows walk every array and
  // object they hold, and each walk would allocate again. Left
  // uninitialised; only levels[0, depth) are ever read.
  Level levels[kMaxNesting];
  int depth = 0;
  // The fewest bytes that the unstarted members of all open levels still
  // need. A new count must fit beside them, which bounds what all open
  // levels reserve together by the bytes received.
  std::uint64_t owed = 0;

  for (;;) {
    if (depth > 0) {
      Level& level = levels[depth - 1];
      --level.unstarted;
      owed -= level.object ? kMinMemberBytes : kMinElementBytes;
      if (level.object) sink.key(bytes, pos);
    }
    const std::uint8_t kind = readValueKind(bytes, pos);
    if (!isContainerKind(kind)) {
      readScalar(kind, bytes, pos, [&](auto tag, ByteView body) { sink.scalar(tag, body); });
    } else {
      if (depth >= kMaxNesting) {
        raiseMalformed("arrays and objects are nested deeper than " + std::to_string(kMaxNesting) +
                       " levels");
      }
      const bool object = kind == static_cast<std::uint8_t>(FieldKind::fkObject);
      const std::uint64_t each = object ? kMinMemberBytes : kMinElementBytes;
      const std::int64_t countAt = pos;
      const std::uint32_t count = readUint32(bytes, pos);
      const auto left = static_cast<std::uint64_t>(static_cast<std::int64_t>(bytes.size()) - pos);
      if (owed + each * count > left) {
        raiseMalformed("a count of " + std::to_string(count) + " at offset " +
                       std::to_string(countAt) + " needs more than the " + std::to_string(left) +
                       " bytes left");
      }
      sink.open(kind, count);
      if (count > 0) {
        levels[depth++] = {count, object};
        owed += each * count;
        continue;
      }
      sink.close();
    }
    // A value has ended; close every level that it completes.
    while (depth > 0 && levels[depth - 1].unstarted == 0) {
      --depth;
      sink.close();
    }
    if (depth == 0) return;
  }
}

// Returns the value of kind K whose body readScalar found.
template <FieldKind K>
WireValue scalarValue(KindTag<K>, ByteView body) {
  using enum FieldKind;
  if constexpr (K == fkNull) {
    return WireValue();
  } else if constexpr (K == fkBool) {
    return WireValue::ofBool(body[0] != 0);
  } else if constexpr (K == fkInt8) {
    return WireValue::ofInt8(static_cast<std::int8_t>(bodySigned(body)));
  } else if constexpr (K == fkInt16) {
    return WireValue::ofInt16(static_cast<std::int16_t>(bodySigned(body)));
  } else if constexpr (K == fkInt32) {
    return WireValue::ofInt32(static_cast<std::int32_t>(bodySigned(body)));
  } else if constexpr (K == fkInt64) {
    return WireValue::ofInt64(bodySigned(body));
  } else if constexpr (K == fkFloat32) {
    return WireValue::ofFloat32(bodyFloat32(body));
  } else if constexpr (K == fkFloat64) {
    return WireValue::ofFloat64(bodyFloat64(body));
  } else if constexpr (K == fkString) {
    return WireValue::ofString(std::string(body.begin(), body.end()));
  } else if constexpr (K == fkJson) {
    return WireValue::ofJson(std::string(body.begin(), body.end()));
  } else if constexpr (K == fkBytes) {
    return WireValue::ofBytes(std::vector<std::uint8_t>(body.begin(), body.end()));
  } else {
    static_assert(K == fkVector);
    std::vector<float> elements;
    elements.reserve(body.size() / 4);
    for (std::size_t at = 0; at + 4 <= body.size(); at += 4) {
      elements.push_back(bodyFloat32(body.subspan(at, 4)));
    }
    return WireValue::ofVector(std::move(elements));
  }
}

// Builds the whole WireValue tree.
class TreeSink {
 public:
  void scalar(auto tag, ByteView body) { place(scalarValue(tag, body)); }

  void key(ByteView bytes, std::int64_t& pos) { key_ = readString(bytes, pos); }

  void open(std::uint8_t kind, std::uint32_t count) {
    WireValue container;
    if (kind == static_cast<std::uint8_t>(FieldKind::fkArray)) {
      std::vector<WireValue> elements;
      elements.reserve(count);
      container = WireValue::ofArray(std::move(elements));
    } else {
      std::vector<WireMember> members;
      members.reserve(count);
      container = WireValue::ofObject(std::move(members));
    }
    open_.push_back({std::move(container), std::move(key_)});
  }

  void close() {
    OpenContainer finished = std::move(open_.back());
    open_.pop_back();
    key_ = std::move(finished.key);
    place(std::move(finished.value));
  }

  WireValue take() { return std::move(result_); }

 private:
  struct OpenContainer {
    WireValue value;
    std::string key;  // the member key it goes under in its parent object
  };

  void place(WireValue value) {
    if (open_.empty()) {
      result_ = std::move(value);
      return;
    }
    WireValue& parent = open_.back().value;
    if (parent.kind() == FieldKind::fkArray) {
      parent.arrayVal().push_back(std::move(value));
    } else {
      parent.objVal().emplace_back(std::move(key_), std::move(value));
    }
  }

  std::vector<OpenContainer> open_;
  std::string key_;  // the key of the member being decoded
  WireValue result_;
};

// Keeps only the count of the outermost array or object; its contents
// are checked and dropped.
class CountSink {
 public:
  void scalar(auto, ByteView) {}

  void key(ByteView bytes, std::int64_t& pos) { readStringView(bytes, pos); }

  void open(std::uint8_t, std::uint32_t count) {
    if (depth_++ == 0) count_ = count;
  }

  void close() { --depth_; }

  std::uint32_t count() const { return count_; }

 private:
  int depth_ = 0;
  std::uint32_t count_ = 0;
};

}  // namespace

WireValue deserializeValue(ByteView bytes, std::int64_t& pos) {
  TreeSink sink;
  walkValue(bytes, pos, sink);
  return sink.take();
}

std::uint32_t checkContainer(ByteView bytes, std::int64_t& pos) {
  CountSink sink;
  walkValue(bytes, pos, sink);
  return sink.count();
}

std::string deserializeValueText(ByteView bytes, std::int64_t& pos) {
  // The rows' own path, under a bound that no one value's text can reach.
  constexpr std::uint64_t kUnbounded = (1ull << 62) - 1;
  ResultMemory memory(kUnbounded);
  std::vector<std::string> text;
  text.reserve(1);
  appendValueText(text, bytes, pos, memory);
  return std::move(text.front());
}

}  // namespace vusk
