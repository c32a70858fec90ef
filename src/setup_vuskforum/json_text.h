// The JSON text forms that "forum.json" is written in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vusk {

// Returns the bytes as a JSON string: in double quotes, with '"' and '\'
// escaped by a backslash, the control bytes 0 to 31 escaped (\b \t \n \f
// \r, else \u00XX: "\u000b" in lower case, "\u000E" to "\u001F" in upper
// case) and every other byte, 127 to 255 included, unchanged.
std::string jsonString(std::string_view bytes);

// Returns "true" or "false".
std::string jsonBool(bool value);

// One member of a JSON object: its key and its value already in JSON form.
struct JsonMember {
  std::string key;
  std::string value;
};

// Returns the object with its members in the given order: "{", one line
// per member (two blanks, key, ": ", value, a comma on all but the last)
// and "}" with no line end after it; "{}" when there are no members.
std::string prettyObject(const std::vector<JsonMember>& members);

}  // namespace vusk
