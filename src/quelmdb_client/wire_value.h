// One typed value as it arrives from the server.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quelmdb_client/wire_kinds.h"

namespace vusk {

// The kind's name ("fkNull" ... "fkJson"); the empty text for 14 to 255.
std::string_view fieldKindName(std::uint8_t code) noexcept;

class WireValue;
using WireMember = std::pair<std::string, WireValue>;

// A variant record: `kind` and the one payload field that kind names.
// Reading any other field is a failed internal check (FieldDefect).
// Owns all its contents; copying copies them.
class WireValue {
 public:
  WireValue() = default;  // fkNull

  // Each returns a value of the kind its name gives, holding v.
  static WireValue ofBool(bool v);
  static WireValue ofInt8(std::int8_t v);
  static WireValue ofInt16(std::int16_t v);
  static WireValue ofInt32(std::int32_t v);
  static WireValue ofInt64(std::int64_t v);
  static WireValue ofFloat32(float v);
  static WireValue ofFloat64(double v);
  static WireValue ofString(std::string v);
  static WireValue ofBytes(std::vector<std::uint8_t> v);
  static WireValue ofArray(std::vector<WireValue> v);
  static WireValue ofObject(std::vector<WireMember> v);
  static WireValue ofVector(std::vector<float> v);
  static WireValue ofJson(std::string v);

  // Returns the kind, which names the one field that may be read.
  FieldKind kind() const noexcept { return kind_; }

  // Each returns its field. REQUIRES: kind() names that field; reading
  // another raises FieldDefect (strVal and jsonVal too are told apart).
  bool boolVal() const;
  std::int8_t int8Val() const;
  std::int16_t int16Val() const;
  std::int32_t int32Val() const;
  std::int64_t int64Val() const;
  float float32Val() const;
  double float64Val() const;
  const std::string& strVal() const;
  const std::vector<std::uint8_t>& bytesVal() const;
  const std::vector<WireValue>& arrayVal() const;
  std::vector<WireValue>& arrayVal();
  const std::vector<WireMember>& objVal() const;
  std::vector<WireMember>& objVal();
  const std::vector<float>& vecVal() const;
  const std::string& jsonVal() const;

 private:
  using Storage = std::variant<std::monostate, bool, std::int8_t, std::int16_t, std::int32_t,
                               std::int64_t, float, double, std::string, std::vector<std::uint8_t>,
                               std::vector<WireValue>, std::vector<WireMember>, std::vector<float>>;

  WireValue(FieldKind kind, Storage storage) : kind_(kind), storage_(std::move(storage)) {}
  void require(FieldKind k) const;

  FieldKind kind_ = FieldKind::fkNull;
  Storage storage_;
};

}  // namespace vusk
