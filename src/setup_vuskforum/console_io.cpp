#include "setup_vuskforum/console_io.h"

#include <termios.h>
#include <unistd.h>

#include <optional>

#include "common/errors.h"

namespace vusk {
namespace {

constexpr std::string_view kPromptWriteFailed = "cannot write prompt to standard output";

std::string readAnswer(Console& console) {
  std::optional<std::string> line = console.input.readLine();
  if (!line) throw EOFError("EOF reached");
  return std::move(*line);
}

bool isTrimmedByte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Switches the echo of a terminal off for its lifetime; on anything but a
// terminal it does nothing.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (::tcgetattr(fd_, &saved_) != 0) return;
    termios silent = saved_;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    active_ = ::tcsetattr(fd_, TCSADRAIN, &silent) == 0;
  }
  ~EchoOff() { restore(); }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

  // Applies the settings found at construction again, once.
  void restore() noexcept {
    if (active_) ::tcsetattr(fd_, TCSADRAIN, &saved_);
    active_ = false;
  }

 private:
  int fd_;
  termios saved_{};
  bool active_ = false;
};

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
    if (!answer.empty()) return answer;
  }
}

std::string readPassword(Console& console, std::string_view prompt) {
  EchoOff echoOff(console.input.fd());
  writePrompt(console, prompt);
  if (std::fflush(console.output) != 0) throw IOError(std::string(kPromptWriteFailed));
  std::string password = console.input.readLine().value_or("");
  // The typed line end was not echoed.
  std::fputc('\n', console.output);
  echoOff.restore();
  return password;
}

std::string trimAnalytics(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isTrimmedByte(text[begin])) ++begin;
  while (end > begin && isTrimmedByte(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string analyticsLine(Console& console, std::string_view prompt) {
  writePrompt(console, prompt);
  return trimAnalytics(readAnswer(console));
}

}  // namespace vusk
