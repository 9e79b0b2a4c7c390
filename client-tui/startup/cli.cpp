/*
 * Turns the command line into CliArgs, or into a CliExit holding the text to print and the exit
 * status. Options are registered with their checks and dependencies, the parser fills local
 * variables, and only those actually given are copied into the optional fields. Nothing is printed
 * here: main writes the texts and returns the status.
 */
#include "client-tui/startup/cli.hpp"

#include <charconv>
#include <sstream>
#include <system_error>

#include <CLI/CLI.hpp>

namespace zx::tui {

namespace {

constexpr const char* kConfigHelp =
    "Path to Config.toml (sets ZENTRIVOX_CONFIG; overrides all auto-discovery)";
constexpr const char* kCapacityHelp = "Number of market ticks to buffer per asset";
constexpr const char* kRuntimeHelp =
    "Runtime to log into. Saved credentials log in immediately, so this is how to reach arenas "
    "without stopping at the login screen";

// The parser's own integer conversion takes "010" as octal and "0x10" as hex; only plain
// decimal digits are a capacity here.
std::optional<std::uint64_t> parse_decimal(const std::string& text) {
    // The digit test also refuses signs and spaces, so "-5" and "+5" fail, while "010" passes and
    // reads as 10.
    if (text.empty()) return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // Digits alone can still overflow: 18446744073709551616, one past the 64-bit maximum, is
    // refused rather than wrapped.
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string failure_text(const CLI::App* app, const CLI::Error& e) {
    return "error: " + std::string(e.what()) + "\n\nUsage: " + app->get_name() +
           " [OPTIONS]\n\nFor more information, try '--help'.\n";
}

}  // namespace

std::variant<CliArgs, CliExit> parse_command_line(int argc, const char* const* argv) {
    CLI::App app("Zentrivox Terminal UI", "zentrivox-tui2");
    app.failure_message(failure_text);

    CliArgs args;
    std::string config;
    // Kept as text so that parse_decimal does the conversion instead of the parser. default_str
    // below only sets what the help shows, so the two literals must agree.
    std::string capacity = "100000";

    CLI::Option* config_opt = app.add_option("-c,--config", config, kConfigHelp)->type_name("FILE");
    app.add_option("--market-capacity", capacity, kCapacityHelp)
        ->type_name("MARKET_CAPACITY")
        ->default_str("100000")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
                // An empty string tells the parser that the value is accepted; any other text is
                // the error message.
                if (parse_decimal(text)) return {};
                return "invalid value '" + text + "': expected an unsigned decimal integer";
            },
            "", "decimal"));
    // default_val writes "auto" into args.runtime, and the environment variable counts only when
    // the option is not given.
    app.add_option("--runtime", args.runtime, kRuntimeHelp)
        ->type_name("KIND")
        ->default_val("auto")
        ->envname("ZENTRIVOX_RUNTIME")
        ->check(CLI::IsMember({"auto", "exchange", "arena"}));

    bool no_mouse = false;
    app.add_flag("--no-mouse", no_mouse,
                 "Leave the mouse to the terminal (its own text selection) instead of clicks and "
                 "the wheel");
    std::string record;
    std::string replay;
    std::string at;
    std::uint32_t screen = 0;
    std::string size;
    CLI::Option* record_opt =
        app.add_option("--record", record,
                       "Record everything this session receives to FILE (never overwritten)")
            ->type_name("FILE");
    CLI::Option* replay_opt =
        app.add_option("--replay", replay, "Play a recording on the dashboard, without any server")
            ->type_name("FILE")
            ->excludes(record_opt);
    // The chain of needs makes --screen and --size depend on --at, and --at on --replay, so main
    // can read them without checking the combination again.
    CLI::Option* at_opt =
        app.add_option("--at", at,
                       "With --replay: print the screen as it was at hh:mm:ss (UTC) or +90s from "
                       "the start, and exit")
            ->type_name("TIME")
            ->needs(replay_opt);
    // The range leaves out 0, the login screen; main casts the number straight to Screen.
    CLI::Option* screen_opt = app.add_option("--screen", screen, "With --at: the screen, 1 to 6")
                                  ->type_name("N")
                                  ->check(CLI::Range(1, 6))
                                  ->needs(at_opt);
    CLI::Option* size_opt = app.add_option("--size", size, "With --at: the screen size")
                                ->type_name("COLSxROWS")
                                ->needs(at_opt);

    try {
        // A request for help also arrives as a ParseError, with exit code 0 and its text in `out`.
        // Every other code becomes 2, the status main uses for a bad replay argument.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        std::ostringstream out;
        std::ostringstream err;
        const int code = app.exit(e, out, err);
        return CliExit{code == 0 ? 0 : 2, out.str(), err.str()};
    }

    // Counting occurrences tells an option left out from one given, which the variables' initial
    // values alone could not: a `screen` of 0 just means none was asked for.
    if (config_opt->count() > 0) args.config = config;
    if (record_opt->count() > 0) args.record = record;
    if (replay_opt->count() > 0) args.replay = replay;
    if (at_opt->count() > 0) args.at = at;
    if (screen_opt->count() > 0) args.screen = screen;
    if (size_opt->count() > 0) args.size = size;
    // The dereference relies on the text being either the default or one the validator has already
    // parsed.
    args.market_capacity = *parse_decimal(capacity);
    args.mouse = !no_mouse;
    return args;
}

}  // namespace zx::tui
