// Error types shared by the library and both programs.
//
// Every error carries a message and the name of its type, which the
// top-level report prints. Two families stand apart:
//   - CatchableError: ordinary, recoverable errors (I/O, values, the OS,
//     end of input, the adapter). Catch-all handlers catch these only.
//   - Defect: a failed internal check (an assertion, a field of the wrong
//     kind).
//     No handler of the library catches it; it ends the program with the
//     same report as an unhandled ordinary error.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace vusk {

// Root of both families, so that a program's main can report either.
class ProgramError : public std::exception {
 public:
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& message() const noexcept { return message_; }
  virtual const char* typeName() const noexcept = 0;

 protected:
  explicit ProgramError(std::string message) : message_(std::move(message)) {}

 private:
  std::string message_;
};

class CatchableError : public ProgramError {
 protected:
  using ProgramError::ProgramError;
};

class Defect : public ProgramError {
 protected:
  using ProgramError::ProgramError;
};

#define VUSK_ERROR_TYPE(Name, Base)                                  \
  class Name : public Base {                                         \
   public:                                                           \
    explicit Name(std::string message) : Base(std::move(message)) {} \
    const char* typeName() const noexcept override { return #Name; } \
  }

// Input and output failures: the wire client, files that cannot be
// opened or written.
VUSK_ERROR_TYPE(IOError, CatchableError);
// An unreadable number or yes/no answer.
VUSK_ERROR_TYPE(ValueError, CatchableError);
// A failed system call.
VUSK_ERROR_TYPE(OSError, CatchableError);
// End of input where an answer was expected.
VUSK_ERROR_TYPE(EOFError, CatchableError);

VUSK_ERROR_TYPE(AssertionDefect, Defect);
// A WireValue field read while its kind names another field.
VUSK_ERROR_TYPE(FieldDefect, Defect);

// The C library's text for an error number; "unknown OS error" for 0.
std::string osErrorText(int errorNumber);

// Returns the message of an IOError for a failed read or write:
// "errno: <n> `<osErrorText>`".
std::string errnoMessage(int errorNumber);

// Throws OSError with osErrorText(errorNumber).
[[noreturn]] void raiseOSError(int errorNumber);

// Throws AssertionDefect naming the failed condition unless it holds.
void check(bool condition, std::string_view conditionText);

// The one line a program prints on standard error for an error that
// reached its top: "Error: unhandled exception: <message> [<type name>]".
std::string unhandledReport(std::string_view message, std::string_view typeName);

// Runs body; returns 0 when it returns, or writes the report of whatever
// escaped it to standard error and returns 1. Both programs' mains end
// with `return runReported(...)`.
template <typename Body>
int runReported(Body&& body) noexcept;

// Writes the report line to standard error (unbuffered, whole).
void writeUnhandledReport(std::string_view message, std::string_view typeName) noexcept;

template <typename Body>
int runReported(Body&& body) noexcept {
  try {
    body();
    return 0;
  } catch (const ProgramError& e) {
    writeUnhandledReport(e.message(), e.typeName());
  } catch (const std::bad_alloc&) {
    writeUnhandledReport("out of memory", "OutOfMemDefect");
  } catch (const std::exception& e) {
    writeUnhandledReport(e.what(), "Exception");
  } catch (...) {
    writeUnhandledReport("unknown error", "Exception");
  }
  return 1;
}

}  // namespace vusk
