#pragma once
// The command line, parsed into CliArgs or into an exit with text to print.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace zx::tui {

struct CliArgs {
    std::optional<std::string> config;
    std::uint64_t market_capacity = 100000;
    std::string runtime = "auto";
    bool mouse = true;  // --no-mouse: the terminal keeps its own text selection
    std::optional<std::string> record{};  // the file this run's session goes to
    std::optional<std::string> replay{};  // a recording to play instead of logging in
    // With --replay: print one screen at one moment as text and exit.
    std::optional<std::string> at{};
    std::optional<std::uint32_t> screen{};
    std::optional<std::string> size{};

    bool operator==(const CliArgs&) const = default;
};

// Help (status 0, text for standard output) or a parse error (status 2, text for standard error).
struct CliExit {
    int status = 0;
    std::string out;
    std::string err;
};

// Reads ZENTRIVOX_RUNTIME from the process environment as the default of --runtime.
std::variant<CliArgs, CliExit> parse_command_line(int argc, const char* const* argv);

}  // namespace zx::tui
