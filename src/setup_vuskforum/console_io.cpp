/*
 * Writes prompts and reads answers for the setup dialogue through one Console. The answer
 * functions differ in how they treat empty lines and end of input: question repeats, trimmedAnswer
 * accepts an empty line, and both raise at end of input, while readPassword returns empty text.
 */
#include "setup_vuskforum/console_io.h"

#include <unistd.h>

#include <optional>

#include "common/errors.h"
#include "setup_vuskforum/echo_off.h"

namespace vusk {
namespace {

constexpr std::string_view kPromptWriteFailed = "cannot write prompt to standard output";

std::string readAnswer(Console& console) {
  std::optional<std::string> line = console.input.readLine();
  if (!line) throw EOFError("EOF reached");
  return std::move(*line);
}

// Compares bytes directly, so the result does not depend on the locale.
bool isWhitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

Console standardConsole() {
  std::FILE* const flushBeforeWait = ::isatty(STDIN_FILENO) ? stdout : nullptr;
  return Console{LineReader(STDIN_FILENO, flushBeforeWait), stdout};
}

void writePrompt(Console& console, std::string_view prompt) {
  // A sticky error flag means stdout has already failed: the prompt can
  // never reach the user then.
  if (std::fwrite(prompt.data(), 1, prompt.size(), console.output) != prompt.size() ||
      std::ferror(console.output)) {
    throw IOError(std::string(kPromptWriteFailed));
  }
}

std::string question(Console& console, std::string_view prompt) {
  while (true) {
    writePrompt(console, prompt);
    std::string answer = readAnswer(console);
    // Only a truly empty line is asked again; a line of blanks counts as an answer and is returned
    // untrimmed.
    if (!answer.empty()) return answer;
  }
}

std::string readPassword(Console& console, std::string_view prompt) {
  // Echo goes off before the prompt appears, so that a quick typist's first characters are not
  // shown.
  EchoOff echoOff(console.input.fd());
  writePrompt(console, prompt);
  // The prompt has no line end, so without this flush it could stay in the buffer while the
  // program waits.
  if (std::fflush(console.output) != 0) throw IOError(std::string(kPromptWriteFailed));
  std::string password = console.input.readLine().value_or("");
  // The typed line end was not echoed.
  std::fputc('\n', console.output);
  echoOff.restore();
  return password;
}

std::string trimWhitespace(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isWhitespace(text[begin])) ++begin;
  while (end > begin && isWhitespace(text[end - 1])) --end;
  // For "  a b " begin is 2 and end is 5, which leaves "a b"; for blanks alone the two meet and
  // the result is empty.
  return std::string(text.substr(begin, end - begin));
}

std::string trimmedAnswer(Console& console, std::string_view prompt) {
  writePrompt(console, prompt);
  return trimWhitespace(readAnswer(console));
}

}  // namespace vusk
