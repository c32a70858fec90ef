// The check program's fixed sequence: open, create a table, insert two
// rows, print what four queries give, close.
#pragma once

#include <functional>
#include <string_view>

namespace vusk {

// Where each output line goes, written whole and at once.
using LineWriter = std::function<void(std::string_view)>;

// The connection text the program always uses.
inline constexpr std::string_view kCheckConnection = "127.0.0.1:9472";

// Runs the nine steps against the server of `connection`, handing each of
// the four output lines to writeLine as soon as its step returns. Catches
// nothing: the first error ends the sequence, with no close sent.
void runCheckSequence(std::string_view connection, const LineWriter& writeLine);

}  // namespace vusk
