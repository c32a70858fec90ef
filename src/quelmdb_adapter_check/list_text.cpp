/*
 * Builds list text from the inside out: the overload for several rows calls the one for a single
 * row, which quotes each text, and quoting passes every byte through one escape switch.
 */
#include "quelmdb_adapter_check/list_text.h"

#include "common/hex_text.h"

namespace vusk {

namespace {

// Takes the byte unsigned: as a signed char, 0xC3 would be negative, pass the < 0x20 test and be
// escaped, breaking UTF-8 text.
void appendEscaped(std::string& out, unsigned char byte) {
  switch (byte) {
    case 0x07:
      out += "\\a";
      return;
    case 0x08:
      out += "\\b";
      return;
    case 0x09:
      out += "\\t";
      return;
    case 0x0A:
      out += "\\n";
      return;
    case 0x0B:
      out += "\\v";
      return;
    case 0x0C:
      out += "\\f";
      return;
    case 0x0D:
      out += "\\r";
      return;
    case 0x1B:
      out += "\\e";
      return;
    case '\\':
      out += "\\\\";
      return;
    case '\'':
      out += "\\'";
      return;
    case '"':
      out += "\\\"";
      return;
    default:
      break;
  }
  if (byte < 0x20 || byte == 0x7F) {
    out += "\\x";
    appendUpperHex(out, byte);
    return;
  }
  // Printable ASCII and every byte from 0x80 up, so UTF-8 passes whole.
  out.push_back(static_cast<char>(byte));
}

// The separator goes before every item but the first, so an empty list gives "@[]".
template <typename Item, typename WriteItem>
std::string joinedList(const std::vector<Item>& items, WriteItem writeItem) {
  std::string out = "@[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out += ", ";
    out += writeItem(items[i]);
  }
  out += "]";
  return out;
}

}  // namespace

std::string quotedText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  for (const char c : text) appendEscaped(out, static_cast<unsigned char>(c));
  out.push_back('"');
  return out;
}

std::string listText(const Row& row) {
  return joinedList(row, [](const std::string& text) { return quotedText(text); });
}

// Lists nest without outer quotes: one row of 1 and hello gives @[@["1", "hello"]].
std::string listText(const std::vector<Row>& rows) {
  return joinedList(rows, [](const Row& row) { return listText(row); });
}

}  // namespace vusk
