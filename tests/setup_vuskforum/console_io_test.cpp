// Prompts and answers over a pipe: the reader, the three kinds of
// questions and the prompt failures.
#include "setup_vuskforum/console_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"

namespace vusk {
namespace {

// A pipe that already holds all of the input and then its end.
class ScriptedInput {
 public:
  explicit ScriptedInput(const std::string& bytes) {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    readEnd_ = fds[0];
    // The pipe's buffer holds the small inputs of these tests whole.
    if (::write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      std::abort();
    ::close(fds[1]);
  }
  ~ScriptedInput() { ::close(readEnd_); }
  ScriptedInput(const ScriptedInput&) = delete;
  ScriptedInput& operator=(const ScriptedInput&) = delete;
  int fd() const { return readEnd_; }

 private:
  int readEnd_ = -1;
};

// A console on scripted input whose output is collected in memory.
class ConsoleFixture {
 public:
  explicit ConsoleFixture(const std::string& input)
      : input_(input),
        output_(open_memstream(&buffer_, &size_)),
        console{LineReader(input_.fd()), output_} {}
  ~ConsoleFixture() {
    std::fclose(output_);
    std::free(buffer_);
  }
  ConsoleFixture(const ConsoleFixture&) = delete;
  ConsoleFixture& operator=(const ConsoleFixture&) = delete;

  // Returns everything written so far.
  std::string written() {
    std::fflush(output_);
    return std::string(buffer_, size_);
  }

 private:
  ScriptedInput input_;
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* output_;

 public:
  Console console;
};

std::vector<std::string> allLines(const std::string& input) {
  ScriptedInput pipe(input);
  LineReader reader(pipe.fd());
  std::vector<std::string> lines;
  while (std::optional<std::string> line = reader.readLine()) lines.push_back(*line);
  // The end stays the end.
  EXPECT_EQ(reader.readLine(), std::nullopt);
  return lines;
}

TEST(LineReaderTest, SplitsAtLineFeedsDroppingACarriageReturnBeforeThem) {
  const std::string longLine(5000, 'x');
  const std::string atChunkEdge(4095, 'y');  // its "\r" ends the first read, "\n" starts the next
  const struct {
    std::string input;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"\n\r\n", {"", ""}},
      {"a\rb\r\r\n", {"a\rb\r"}},
      {"last\r", {"last\r"}},
      {std::string("n\0l\n", 4), {std::string("n\0l", 3)}},
      {longLine + "\n" + "z", {longLine, "z"}},
      {atChunkEdge + "\r\nnext\n", {atChunkEdge, "next"}},
  };
  for (const auto& c : cases) EXPECT_EQ(allLines(c.input), c.lines) << c.input.substr(0, 20);
}

TEST(QuestionTest, RepeatsThePromptOnEmptyLinesAndKeepsBlanks) {
  ConsoleFixture f("\n\r\n  name  \r\nnext\n");
  EXPECT_EQ(question(f.console, "Name: "), "  name  ");
  EXPECT_EQ(f.written(), "Name: Name: Name: ");
  // Nothing read past the answer is lost.
  EXPECT_EQ(question(f.console, "Next: "), "next");
}

TEST(QuestionTest, EndOfInputIsAnEOFError) {
  for (const std::string input : {"", "\n\n"}) {
    ConsoleFixture f(input);
    try {
      question(f.console, "Q: ");
      ADD_FAILURE() << "no error for input of " << input.size() << " bytes";
    } catch (const EOFError& e) {
      EXPECT_EQ(e.message(), "EOF reached");
    }
  }
}

TEST(PasswordTest, ReadsOneLineEvenEmptyAndEndsTheLineItself) {
  const struct {
    std::string input;
    std::string password;
    std::string after;  // what the following question gets
  } cases[] = {
      {"s3cret\r\nnext\n", "s3cret", "next"},
      {"\nnext\n", "", "next"},
      {" \n", " ", ""},
      {"", "", ""},  // end of input: the empty text, no error
  };
  for (const auto& c : cases) {
    ConsoleFixture f(c.input);
    // The pipe is no terminal: the echo cannot be switched and that is ignored.
    EXPECT_EQ(readPassword(f.console, "Pass: "), c.password);
    EXPECT_EQ(f.written(), "Pass: \n");
    if (c.after.empty()) {
      EXPECT_THROW(question(f.console, "Next: "), EOFError);
    } else {
      EXPECT_EQ(question(f.console, "Next: "), c.after);
    }
  }
}

TEST(TrimmedAnswerTest, TrimsTabsLineBreaksAndBlanksAtBothEnds) {
  const struct {
    std::string line;
    std::string trimmed;
  } cases[] = {
      {"", ""},
      {"   ", ""},
      {" UA-1 ", "UA-1"},
      {"\t\v\fUA-1\r\n ", "UA-1"},
      {" UA 1 ", "UA 1"},
      {"\x01UA\x0E", "\x01UA\x0E"},
      {"\xA0UA", "\xA0UA"},
  };
  for (const auto& c : cases) EXPECT_EQ(trimWhitespace(c.line), c.trimmed) << c.line;
}

TEST(TrimmedAnswerTest, TakesOneLineEvenEmptyButNotTheEnd) {
  ConsoleFixture f("\n");
  EXPECT_EQ(trimmedAnswer(f.console, "GA: "), "");
  EXPECT_EQ(f.written(), "GA: ");
  EXPECT_THROW(trimmedAnswer(f.console, "GA: "), EOFError);
}

TEST(PromptTest, APromptThatCannotBeWrittenIsAnIOError) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::setvbuf(full, nullptr, _IONBF, 0);
  ScriptedInput input("answer\n");
  Console console{LineReader(input.fd()), full};
  EXPECT_THROW(question(console, "Q: "), IOError);
  EXPECT_THROW(readPassword(console, "P: "), IOError);
  EXPECT_THROW(trimmedAnswer(console, "A: "), IOError);
  std::fclose(full);

  // Buffered: the password prompt's flush is what fails.
  std::FILE* buffered = std::fopen("/dev/full", "w");
  ASSERT_NE(buffered, nullptr);
  ScriptedInput more("answer\n");
  Console bufferedConsole{LineReader(more.fd()), buffered};
  EXPECT_THROW(readPassword(bufferedConsole, "P: "), IOError);
  std::fclose(buffered);
}

}  // namespace
}  // namespace vusk
