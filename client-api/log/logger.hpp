#pragma once
// The process-wide file logger: levelled events with module-path targets and a directive filter.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "client-api/log/filter.hpp"
#include "client-api/log/level.hpp"
#include "common/error.hpp"

namespace zx::log {

// True when an event of this level and target would be written (false before install).
bool enabled(Level level, std::string_view target);
// Formats one line and writes it with a single write(2). Dropped before install.
void write(Level level, std::string_view target, std::string_view message);

template <class... Args>
void event(Level level, std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    if (!enabled(level, target)) return;
    write(level, target, fmt::format(f, std::forward<Args>(args)...));
}
template <class... Args>
void error(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    event(Level::Error, target, f, std::forward<Args>(args)...);
}
template <class... Args>
void warn(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    event(Level::Warn, target, f, std::forward<Args>(args)...);
}
template <class... Args>
void info(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    event(Level::Info, target, f, std::forward<Args>(args)...);
}
template <class... Args>
void debug(std::string_view target, fmt::format_string<Args...> f, Args&&... args) {
    event(Level::Debug, target, f, std::forward<Args>(args)...);
}

// One log line: "2026-12-12T03:23:45.123456Z  INFO target: message\n" (UTC). Control
// characters in the message are escaped so an event stays on one line and carries no
// terminal sequences.
std::string format_line(std::chrono::system_clock::time_point when, Level level,
                        std::string_view target, std::string_view message);

// "tui-YYYYMMDD-HHMMSS.log" for `when` in UTC.
std::string log_file_name(std::chrono::system_clock::time_point when);

struct LogFile {
    int fd = -1;
    std::filesystem::path path;
};

// Creates `dir` (quietly) and a new log file in it, mode 0600. A run never reuses another's
// file: when the name is taken it tries "-2", "-3", … before ".log". The error is the
// system's description of why the file could not be created.
Result<LogFile> create_log_file(const std::filesystem::path& dir,
                                std::chrono::system_clock::time_point when);

// Makes `file` the process-wide log with `filter`; false when a logger is already installed.
bool install(LogFile file, Filter filter);

}  // namespace zx::log
