#pragma once
// The command line: three options, parsed into CliArgs or into an exit with text to print.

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
