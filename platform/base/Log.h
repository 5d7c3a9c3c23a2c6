#pragma once

#include <string>
#include <string_view>

// The process's one sink for diagnostics: a line on standard error through spdlog's default
// logger, which the first use installs (plain lines, no decoration); standard output stays for
// what a program prints as its result. Any thread.
namespace base {

enum class LogLevel { kInfo, kWarning, kError };

void log(LogLevel level, std::string_view line);
// Installs the sink as spdlog's default logger; log() does it on first use. Harmless to repeat.
void initLog();

// What each line of log() begins with, asked as the line is written, on the thread that writes
// it (a script player names the script line it plays); nothing when it answers an empty text.
// It must be safe to call on any thread. nullptr: no context.
using LogContext = std::string (*)();
void setLogContext(LogContext context);

}  // namespace base
