/*
 * Builds JSON text by appending to a string. Both jsonString and prettyObject escape through
 * appendJsonString, so keys and string values follow the same rules. prettyObject copies each
 * member's value as it stands, so the caller has to pass it in JSON form already.
 */
#include "setup_vuskforum/json_text.h"

#include "common/hex_text.h"

namespace vusk {

namespace {

void appendJsonString(std::string& out, std::string_view bytes) {
  out.push_back('"');
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    switch (value) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      // The file format has this one in lower case, unlike the other \u
      // escapes; an old file is compared byte for byte before a backup.
      case '\v':
        out += "\\u000b";
        break;
      default:
        if (value < 0x20) {
          out += "\\u00";
          appendUpperHex(out, value);
        } else {
          out.push_back(byte);
        }
    }
  }
  out.push_back('"');
}

}  // namespace

std::string jsonString(std::string_view bytes) {
  std::string out;
  // Counts the two quotes; escapes may still make the string grow.
  out.reserve(bytes.size() + 2);
  appendJsonString(out, bytes);
  return out;
}

std::string jsonBool(bool value) { return value ? "true" : "false"; }

std::string prettyObject(const std::vector<JsonMember>& members) {
  if (members.empty()) return "{}";
  std::string out = "{\n";
  for (std::size_t i = 0; i < members.size(); ++i) {
    out += "  ";
    appendJsonString(out, members[i].key);
    out += ": ";
    out += members[i].value;
    out += i + 1 < members.size() ? ",\n" : "\n";
  }
  out.push_back('}');
  return out;
}

}  // namespace vusk
