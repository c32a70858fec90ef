/*
 * Turns a decoded value into its row text by switching on its kind: byte strings, vectors, arrays
 * and objects shrink to a count, and the other kinds give their content. appendValueText makes the
 * same texts straight from received bytes, so a change to a format here must be made there too.
 */
#include "quelmdb_client/value_text.h"

#include "common/errors.h"
#include "quelmdb_client/float_text.h"
#include "quelmdb_client/value_body.h"

namespace vusk {

std::string wireValueToString(const WireValue& value) {
  switch (value.kind()) {
    case FieldKind::fkNull:
      return std::string();
    case FieldKind::fkBool:
      return value.boolVal() ? "true" : "false";
    case FieldKind::fkInt8:
      return integerText(value.int8Val());
    case FieldKind::fkInt16:
      return integerText(value.int16Val());
    case FieldKind::fkInt32:
      return integerText(value.int32Val());
    case FieldKind::fkInt64:
      return integerText(value.int64Val());
    case FieldKind::fkFloat32:
      return float32Text(value.float32Val());
    case FieldKind::fkFloat64:
      return float64Text(value.float64Val());
    case FieldKind::fkString:
      return value.strVal();
    case FieldKind::fkBytes:
      return countText("bytes", value.bytesVal().size());
    case FieldKind::fkArray:
      return countText("array", value.arrayVal().size());
    case FieldKind::fkObject:
      return countText("object", value.objVal().size());
    case FieldKind::fkVector:
      return countText("vector", value.vecVal().size());
    case FieldKind::fkJson:
      return value.jsonVal();
  }
  // The switch has no default, so only a kind outside the listed enumerators gets here.
  throw AssertionDefect("wireValueToString of a value without a kind");
}

}  // namespace vusk
