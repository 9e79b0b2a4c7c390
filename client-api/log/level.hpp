#pragma once
// Severity of a log event, and the most verbose severity a filter lets through.

#include <cstdint>
#include <optional>
#include <string_view>

namespace zx::log {

enum class Level : std::uint8_t { Error = 1, Warn = 2, Info = 3, Debug = 4, Trace = 5 };

// Off lets nothing through; every other value lets its level and the more severe ones through.
enum class LevelFilter : std::uint8_t {
    Off = 0,
    Error = 1,
    Warn = 2,
    Info = 3,
    Debug = 4,
    Trace = 5
};

constexpr bool passes(Level level, LevelFilter filter) {
    return static_cast<std::uint8_t>(level) <= static_cast<std::uint8_t>(filter);
}

// "error", "warn", "info", "debug", "trace" or "off", in any case.
std::optional<LevelFilter> parse_level_filter(std::string_view text);

// The name as written in the log: "ERROR", "WARN", "INFO", "DEBUG", "TRACE".
std::string_view level_name(Level level);

}  // namespace zx::log
