// The terminal side of the setup dialogue: prompts, answers, passwords.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "setup_vuskforum/line_input.h"

namespace vusk {

// Where the dialogue writes its prompts and reads its answers. The
// program uses stdout and descriptor 0; the messages between questions go
// through printLine, so output must be stdout there to keep the order.
struct Console {
  LineReader input;
  std::FILE* output;
};

// Returns the console of the program: standard input, and stdout, which
// is flushed before each wait for input when standard input is a
// terminal, so that every prompt shows before its answer is typed.
Console standardConsole();

// Writes prompt to output without a line end and without flushing.
// IOError when it cannot be written.
void writePrompt(Console& console, std::string_view prompt);

// Returns the first non-empty line typed after prompt, which is written
// again before each further line. EOFError "EOF reached" at end of input.
std::string question(Console& console, std::string_view prompt);

// Returns one line read with the terminal's echo off (the empty text at
// end of input), after writing and flushing prompt; then writes a line
// end. Without a terminal on the input the echo is left alone; with one, a
// signal that ends or stops the program meanwhile leaves the terminal as it
// was (EchoOff). IOError when the prompt cannot be written.
std::string readPassword(Console& console, std::string_view prompt);

// Returns text without the ASCII white space (bytes 9 to 13 and 32) at its
// start and end.
std::string trimWhitespace(std::string_view text);

// Returns one line after prompt (empty allowed), trimmed as trimWhitespace.
// EOFError "EOF reached" at end of input.
std::string trimmedAnswer(Console& console, std::string_view prompt);

}  // namespace vusk
