// The command line of setup_vuskforum: its four modes and the usage text.
#pragma once

#include <optional>
#include <string_view>

#include "setup_vuskforum/console_io.h"
#include "setup_vuskforum/tool_settings.h"

namespace vusk {

enum class Mode { Dev, Test, Blank, Setup };

// The usage text, without the line feed that echoHelp adds (274 bytes).
inline constexpr std::string_view kUsageText =
    "Usage: setup_vuskforum opts\n"
    "\n"
    "Options:\n"
    "  --setup         Performs first time setup for end users.\n"
    "\n"
    "Development options:\n"
    "  --dev           Creates a new development DB and config.\n"
    "  --test          Creates a new test DB and config.\n"
    "  --blank         Creates a new blank DB.\n"
    "  ";

// Returns the mode that the first argument names exactly ("--dev",
// "--test", "--blank", "--setup"); nullopt without arguments or for any
// other first argument. Further arguments are not looked at.
std::optional<Mode> parseMode(int argc, const char* const* argv);

// Writes the usage text and a line feed to standard error and ends the
// process with exit code 1.
[[noreturn]] void echoHelp();

// Runs the mode; every error passes to the caller.
void runMode(Mode mode, Console& console, const ToolSettings& settings);

}  // namespace vusk
