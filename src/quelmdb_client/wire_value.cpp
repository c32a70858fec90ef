/*
 * Builds and reads values that pair a kind tag with a variant payload. The factories set tag and
 * payload together through the private constructor, and each accessor checks the tag with require
 * before it takes the payload out with std::get. The tag is what decides, because string and JSON
 * values share one variant alternative. The name table serves the error text of a failed check.
 */
#include "quelmdb_client/wire_value.h"

#include <array>

#include "common/errors.h"

namespace vusk {

std::string_view fieldKindName(std::uint8_t code) noexcept {
  // The code is the index, so the names must stand in the numeric order of the kinds. A name left
  // out at the end would still compile and read as empty text. The views point at literals, so a
  // returned name outlives the call.
  static constexpr std::array<std::string_view, kLastFieldKind + 1> kNames = {
      "fkNull",    "fkBool",   "fkInt8",  "fkInt16", "fkInt32",  "fkInt64",  "fkFloat32",
      "fkFloat64", "fkString", "fkBytes", "fkArray", "fkObject", "fkVector", "fkJson"};
  // Code 13 yields "fkJson"; 14 would index past the table, so it gets the empty view.
  return code <= kLastFieldKind ? kNames[code] : std::string_view();
}

// The argument's exact type picks the variant alternative here, so v must keep the type that the
// matching accessor asks std::get for.
WireValue WireValue::ofBool(bool v) { return WireValue(FieldKind::fkBool, v); }
WireValue WireValue::ofInt8(std::int8_t v) { return WireValue(FieldKind::fkInt8, v); }
WireValue WireValue::ofInt16(std::int16_t v) { return WireValue(FieldKind::fkInt16, v); }
WireValue WireValue::ofInt32(std::int32_t v) { return WireValue(FieldKind::fkInt32, v); }
WireValue WireValue::ofInt64(std::int64_t v) { return WireValue(FieldKind::fkInt64, v); }
WireValue WireValue::ofFloat32(float v) { return WireValue(FieldKind::fkFloat32, v); }
WireValue WireValue::ofFloat64(double v) { return WireValue(FieldKind::fkFloat64, v); }
WireValue WireValue::ofString(std::string v) {
  return WireValue(FieldKind::fkString, std::move(v));
}
WireValue WireValue::ofBytes(std::vector<std::uint8_t> v) {
  return WireValue(FieldKind::fkBytes, std::move(v));
}
WireValue WireValue::ofArray(std::vector<WireValue> v) {
  return WireValue(FieldKind::fkArray, std::move(v));
}
WireValue WireValue::ofObject(std::vector<WireMember> v) {
  return WireValue(FieldKind::fkObject, std::move(v));
}
WireValue WireValue::ofVector(std::vector<float> v) {
  return WireValue(FieldKind::fkVector, std::move(v));
}
// Stores the same alternative as ofString; only the tag tells the two apart.
WireValue WireValue::ofJson(std::string v) { return WireValue(FieldKind::fkJson, std::move(v)); }

void WireValue::require(FieldKind k) const {
  // Compares tags, not variant alternatives: jsonVal on an fkString value fails here, although
  // std::get<std::string> would succeed.
  if (kind_ != k) {
    throw FieldDefect("field of " + std::string(fieldKindName(static_cast<std::uint8_t>(k))) +
                      " read from a value of kind " +
                      std::string(fieldKindName(static_cast<std::uint8_t>(kind_))));
  }
}

bool WireValue::boolVal() const {
  require(FieldKind::fkBool);
  return std::get<bool>(storage_);
}
std::int8_t WireValue::int8Val() const {
  require(FieldKind::fkInt8);
  return std::get<std::int8_t>(storage_);
}
std::int16_t WireValue::int16Val() const {
  require(FieldKind::fkInt16);
  return std::get<std::int16_t>(storage_);
}
std::int32_t WireValue::int32Val() const {
  require(FieldKind::fkInt32);
  return std::get<std::int32_t>(storage_);
}
std::int64_t WireValue::int64Val() const {
  require(FieldKind::fkInt64);
  return std::get<std::int64_t>(storage_);
}
float WireValue::float32Val() const {
  require(FieldKind::fkFloat32);
  return std::get<float>(storage_);
}
double WireValue::float64Val() const {
  require(FieldKind::fkFloat64);
  return std::get<double>(storage_);
}
const std::string& WireValue::strVal() const {
  require(FieldKind::fkString);
  return std::get<std::string>(storage_);
}
const std::vector<std::uint8_t>& WireValue::bytesVal() const {
  require(FieldKind::fkBytes);
  return std::get<std::vector<std::uint8_t>>(storage_);
}
const std::vector<WireValue>& WireValue::arrayVal() const {
  require(FieldKind::fkArray);
  return std::get<std::vector<WireValue>>(storage_);
}
// Gives access in place: elements can be changed or added, but the kind stays fkArray. The
// reference is good only while this value lives and is not assigned over.
std::vector<WireValue>& WireValue::arrayVal() {
  require(FieldKind::fkArray);
  return std::get<std::vector<WireValue>>(storage_);
}
const std::vector<WireMember>& WireValue::objVal() const {
  require(FieldKind::fkObject);
  return std::get<std::vector<WireMember>>(storage_);
}
std::vector<WireMember>& WireValue::objVal() {
  require(FieldKind::fkObject);
  return std::get<std::vector<WireMember>>(storage_);
}
const std::vector<float>& WireValue::vecVal() const {
  require(FieldKind::fkVector);
  return std::get<std::vector<float>>(storage_);
}
const std::string& WireValue::jsonVal() const {
  require(FieldKind::fkJson);
  return std::get<std::string>(storage_);
}

}  // namespace vusk
