// Decoding a large result set into rows of texts, beside the floor: a loop
// that builds the same rows from the same bytes and does only what any
// correct decoder must do for them (read each kind byte, check every read
// against the payload, count the result's memory against its bound), but
// knows the layout and so decodes nothing general. Goal: decoding runs at
// 0.9 of the floor's rate or better. A third loop builds the texts alone,
// unchecked and without the row layout, to show what the row blocks cost.
//
// The figures depend on the heap's state as much as on the code, so every
// benchmark starts from the same one: the heap keeps its freed pages and
// never hands large blocks to mmap (set in main), the payload is made
// before any benchmark runs, each iteration's result is freed outside the
// timed region, and each benchmark warms up before it is timed.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quelmdb_client/response_decode.h"
#include "quelmdb_client/result_memory.h"
#include "quelmdb_client/wire_encoding.h"

namespace vusk {
namespace {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

constexpr std::uint32_t kRows = 100000;
constexpr std::size_t kNameLength = 16;
constexpr std::int64_t kRowCountAt = 4 + 6 + 8 + 2;  // column count, names, kinds
// Decodes made untimed before each timed run.
constexpr int kWarmUpRounds = 2;

// The largest block the heap is asked for is the list of rows (2.4 MB);
// mallopt caps the mmap threshold at 32 MiB.
constexpr int kMmapThreshold = 32 << 20;

// A result set of columns (id fkInt64, name fkString) and kRows rows, each
// the row number times a large prime and a 16-byte name.
Bytes resultSetPayload() {
  Bytes payload;
  payload.reserve(kRowCountAt + 4 + kRows * (9 + 5 + kNameLength));
  writeUint32(payload, 2);
  writeString(payload, "id");
  writeString(payload, "name");
  payload.push_back(static_cast<std::uint8_t>(FieldKind::fkInt64));
  payload.push_back(static_cast<std::uint8_t>(FieldKind::fkString));
  writeUint32(payload, kRows);
  for (std::uint32_t row = 0; row < kRows; ++row) {
    payload.push_back(static_cast<std::uint8_t>(FieldKind::fkInt64));
    const std::uint64_t id = 1000000007ull * row;
    for (int shift = 56; shift >= 0; shift -= 8) {
      payload.push_back(static_cast<std::uint8_t>(id >> shift));
    }
    payload.push_back(static_cast<std::uint8_t>(FieldKind::fkString));
    std::string name = "name-" + std::to_string(row);
    name.resize(kNameLength, '.');
    writeString(payload, name);
  }
  return payload;
}

// Runs decode(result) once per iteration into a fresh Result, which is
// freed while the timer is stopped, after kWarmUpRounds untimed runs.
template <typename Result, typename Decode>
void timeDecoding(benchmark::State& state, Decode decode) {
  for (int round = 0; round < kWarmUpRounds; ++round) {
    Result result;
    decode(result);
  }
  for (auto _ : state) {
    Result result;
    decode(result);
    benchmark::DoNotOptimize(&result);
    state.PauseTiming();
    { const Result freed = std::move(result); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
}

void BM_DecodeResultSet(benchmark::State& state, ByteView payload) {
  timeDecoding<QueryResult>(state, [&](QueryResult& result) { decodeResultSet(payload, result); });
}

// Raises the malformed reply of a value whose kind is not its column's.
[[noreturn]] void raiseUnexpectedKind(std::uint8_t kind) {
  raiseMalformed("value kind " + std::to_string(kind) + " is not its column's");
}

// Reads the kind byte at pos; raises unless it is `expected`.
inline void expectKind(ByteView payload, std::int64_t& pos, FieldKind expected) {
  const std::uint8_t kind = readByte(payload, pos);
  if (kind != static_cast<std::uint8_t>(expected)) raiseUnexpectedKind(kind);
}

// Decodes the rows of the payload into `rows` knowing every value's kind
// beforehand: each kind byte is read and compared, each read is checked
// against the payload, and each block is counted against the bound as
// decodeResultSet counts it.
void decodeFloorRows(ByteView payload, Rows& rows) {
  ResultMemory memory(kMaxResultMemory);
  std::int64_t pos = kRowCountAt;
  constexpr std::uint32_t kColumns = 2;
  const std::uint32_t rowCount = readCount(payload, pos, kColumns);
  const std::uint64_t rowBlock = ResultMemory::blockSize(kColumns * sizeof(std::string));
  memory.take(ResultMemory::blockSize(std::uint64_t{rowCount} * sizeof(Row)));
  rows.reserve(rowCount);
  for (std::uint32_t r = 0; r < rowCount; ++r) {
    memory.take(rowBlock);
    Row& row = rows.emplace_back();
    row.reserve(kColumns);

    expectKind(payload, pos, FieldKind::fkInt64);
    const std::size_t at = takeBytes(payload, pos, 8);
    std::uint64_t id = 0;
    // Unrolled, as the decoder's integer read is.
#pragma GCC unroll 8
    for (std::size_t i = 0; i < 8; ++i) id = id << 8 | payload[at + i];
    char digits[24];
    const char* end =
        std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(id)).ptr;
    const std::string& idText = row.emplace_back(digits, static_cast<std::size_t>(end - digits));
    memory.take(ResultMemory::textBlockSize(idText.capacity()));

    expectKind(payload, pos, FieldKind::fkString);
    const ByteView name = readStringView(payload, pos);
    memory.take(ResultMemory::textBlockSize(name.size()));
    row.emplace_back(reinterpret_cast<const char*>(name.data()), name.size());
  }
}

void BM_DecodeFloor(benchmark::State& state, ByteView payload) {
  timeDecoding<Rows>(state, [&](Rows& rows) { decodeFloorRows(payload, rows); });
}

// The texts alone, made from the payload's bytes the shortest way, with no
// checks and no value decoding, and kept in one list instead of rows:
// below what any result can cost.
void BM_BuildTextsOnly(benchmark::State& state, ByteView payload) {
  timeDecoding<std::vector<std::string>>(state, [&](std::vector<std::string>& texts) {
    texts.reserve(2 * kRows);
    std::size_t at = kRowCountAt + 4;
    for (std::uint32_t row = 0; row < kRows; ++row) {
      std::uint64_t id = 0;
      for (std::size_t i = 1; i <= 8; ++i) id = id << 8 | payload[at + i];
      char digits[24];
      const char* end =
          std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(id)).ptr;
      texts.emplace_back(digits, static_cast<std::size_t>(end - digits));
      at += 9 + 1;
      const std::size_t length = static_cast<std::size_t>(payload[at]) << 24 |
                                 payload[at + 1] << 16 | payload[at + 2] << 8 | payload[at + 3];
      texts.emplace_back(reinterpret_cast<const char*>(&payload[at + 4]), length);
      at += 4 + length;
    }
  });
}

}  // namespace
}  // namespace vusk

int main(int argc, char** argv) {
  // Freed pages stay mapped, and the list of rows comes from the heap
  // instead of a fresh mapping: so no iteration pays for page faults that
  // another one does not, whatever ran before it.
  mallopt(M_TRIM_THRESHOLD, -1);
  mallopt(M_MMAP_THRESHOLD, vusk::kMmapThreshold);

  const vusk::Bytes payload = vusk::resultSetPayload();
  const auto add = [&](const char* name, void (*run)(benchmark::State&, vusk::ByteView)) {
    benchmark::RegisterBenchmark(name, run, vusk::ByteView(payload))->Unit(benchmark::kMillisecond);
  };
  add("BM_DecodeResultSet", vusk::BM_DecodeResultSet);
  add("BM_DecodeFloor", vusk::BM_DecodeFloor);
  add("BM_BuildTextsOnly", vusk::BM_BuildTextsOnly);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
