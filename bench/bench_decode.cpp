// Decoding a large result set into rows of texts, beside the floor: a bare
// loop that only builds the same rows of texts from the same bytes, with no
// checks and no value decoding. Goal: decoding runs at 0.8 of the floor's
// rate or better. A third loop builds the texts alone, without the row
// layout, to show what the one heap block per row costs.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quelmdb_client/query_result.h"
#include "quelmdb_client/wire_encoding.h"

namespace {

constexpr std::uint32_t kRows = 100000;
constexpr std::size_t kNameLength = 16;

// A result set of columns (id fkInt64, name fkString) and kRows rows, each
// the row number and a 16-byte name.
vusk::Bytes resultSetPayload() {
  vusk::Bytes payload;
  vusk::writeUint32(payload, 2);
  vusk::writeString(payload, "id");
  vusk::writeString(payload, "name");
  payload.push_back(0x05);
  payload.push_back(0x08);
  vusk::writeUint32(payload, kRows);
  for (std::uint32_t row = 0; row < kRows; ++row) {
    payload.push_back(0x05);
    const std::uint64_t id = 1000000007ull * row;
    for (int shift = 56; shift >= 0; shift -= 8) payload.push_back(static_cast<std::uint8_t>(id >> shift));
    payload.push_back(0x08);
    std::string name = "name-" + std::to_string(row);
    name.resize(kNameLength, '.');
    vusk::writeString(payload, name);
  }
  return payload;
}

const vusk::Bytes& payload() {
  static const vusk::Bytes bytes = resultSetPayload();
  return bytes;
}

void BM_DecodeResultSet(benchmark::State& state) {
  const vusk::Bytes& bytes = payload();
  for (auto _ : state) {
    vusk::QueryResult result;
    vusk::decodeResultSet(bytes, result);
    benchmark::DoNotOptimize(result.rows.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_DecodeResultSet)->Unit(benchmark::kMillisecond);

// Calls keep(text) for the id text and the name of every row, made from
// the payload's bytes the shortest way: no checks, no value decoding.
template <typename Keep>
void buildTexts(const vusk::Bytes& bytes, Keep&& keep) {
  constexpr std::size_t kRowsStart = 4 + 6 + 8 + 2 + 4;  // counts, names, kinds
  std::size_t at = kRowsStart;
  for (std::uint32_t row = 0; row < kRows; ++row) {
    std::uint64_t id = 0;
    for (std::size_t i = 1; i <= 8; ++i) id = id << 8 | bytes[at + i];
    char digits[24];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, static_cast<std::int64_t>(id)).ptr;
    at += 9 + 1;
    const std::size_t length = static_cast<std::size_t>(bytes[at]) << 24 | bytes[at + 1] << 16 |
                               bytes[at + 2] << 8 | bytes[at + 3];
    keep(std::string_view(digits, static_cast<std::size_t>(end - digits)),
         std::string_view(reinterpret_cast<const char*>(&bytes[at + 4]), length));
    at += 4 + length;
  }
}

// The texts alone, built from the same bytes and kept together in fresh
// storage each time, without rows: below what any result can cost.
void BM_BuildTextsOnly(benchmark::State& state) {
  const vusk::Bytes& bytes = payload();
  for (auto _ : state) {
    std::vector<std::string> texts;
    texts.reserve(2 * kRows);
    buildTexts(bytes, [&](std::string_view id, std::string_view name) {
      texts.emplace_back(id);
      texts.emplace_back(name);
    });
    benchmark::DoNotOptimize(texts.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_BuildTextsOnly)->Unit(benchmark::kMillisecond);

// The floor: the same texts laid out as QueryResult rows, one list per row,
// without checks or decoding.
void BM_BuildRowsFloor(benchmark::State& state) {
  const vusk::Bytes& bytes = payload();
  for (auto _ : state) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(kRows);
    buildTexts(bytes, [&](std::string_view id, std::string_view name) {
      std::vector<std::string>& row = rows.emplace_back();
      row.reserve(2);
      row.emplace_back(id);
      row.emplace_back(name);
    });
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_BuildRowsFloor)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
