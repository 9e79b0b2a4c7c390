/*
 * Checks how command-line arguments and the ZENTRIVOX_RUNTIME variable become either parsed
 * settings or an exit with a status and text. parse() puts a program name in front of the
 * arguments and calls parse_command_line, whose variant result tells the tests which of the two
 * happened. The accepted and rejected inputs are tables, and for each row a RuntimeVariable has to
 * be alive before parse() runs. That variable belongs to the whole process, so these cases must
 * not run on parallel threads.
 */
#include "client-tui/startup/cli.hpp"

#include <gtest/gtest.h>
#include <cstdlib>

#include <optional>
#include <string>
#include <vector>

namespace zx::tui {
namespace {

// Sets or unsets ZENTRIVOX_RUNTIME for one test and puts the old value back.
class RuntimeVariable {
  public:
    explicit RuntimeVariable(std::optional<std::string> value) {
        // The old value is copied before the variable is changed, because setenv and unsetenv may
        // invalidate the pointer getenv returned.
        if (const char* old = std::getenv("ZENTRIVOX_RUNTIME")) old_ = old;
        if (value) {
            ::setenv("ZENTRIVOX_RUNTIME", value->c_str(), 1);
        } else {
            ::unsetenv("ZENTRIVOX_RUNTIME");
        }
    }
    // Runs at the end of each loop turn, also when an ASSERT leaves the test early, so no case
    // sees the value of the one before.
    ~RuntimeVariable() {
        if (old_) {
            ::setenv("ZENTRIVOX_RUNTIME", old_->c_str(), 1);
        } else {
            ::unsetenv("ZENTRIVOX_RUNTIME");
        }
    }

  private:
    // Empty optional means the variable did not exist, which is kept apart from a variable set to
    // an empty string.
    std::optional<std::string> old_;
};

std::variant<CliArgs, CliExit> parse(std::vector<std::string> args) {
    args.insert(args.begin(), "zentrivox-tui2");
    // These pointers borrow from the strings in `args`, so the program name has to be inserted
    // before they are collected. Changing the vector later would leave them dangling.
    std::vector<const char*> argv;
    for (const auto& a : args)
        argv.push_back(a.c_str());
    return parse_command_line(static_cast<int>(argv.size()), argv.data());
}

TEST(CommandLine, AcceptedValues) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> env;
        CliArgs expected;
    };
    // Rows that leave out the last field expect its default, and only --no-mouse sets it to false.
    // The largest capacity is 2^64 - 1. Where flag and variable are both given, the flag wins.
    const std::vector<Case> cases = {
        {{}, std::nullopt, {std::nullopt, 100000, "auto"}},
        {{"-c", "/x/Config.toml"}, std::nullopt, {"/x/Config.toml", 100000, "auto"}},
        {{"--config=missing.toml"}, std::nullopt, {"missing.toml", 100000, "auto"}},
        {{"--market-capacity", "0"}, std::nullopt, {std::nullopt, 0, "auto"}},
        // Decimal only: a leading zero is not octal.
        {{"--market-capacity", "010"}, std::nullopt, {std::nullopt, 10, "auto"}},
        {{"--market-capacity", "18446744073709551615"},
         std::nullopt,
         {std::nullopt, 18446744073709551615ULL, "auto"}},
        {{"--runtime", "exchange"}, std::nullopt, {std::nullopt, 100000, "exchange"}},
        {{}, "arena", {std::nullopt, 100000, "arena"}},
        {{"--runtime", "exchange"}, "arena", {std::nullopt, 100000, "exchange"}},
        {{"--no-mouse"}, std::nullopt, {std::nullopt, 100000, "auto", false}},
    };
    for (const auto& c : cases) {
        RuntimeVariable env(c.env);
        const auto r = parse(c.args);
        // The text after << is evaluated only when the assertion fails. By then the result holds a
        // CliExit, so std::get does not throw.
        ASSERT_TRUE(std::holds_alternative<CliArgs>(r)) << ::testing::PrintToString(c.args) << "\n"
                                                        << std::get<CliExit>(r).err;
        EXPECT_EQ(std::get<CliArgs>(r), c.expected) << ::testing::PrintToString(c.args);
    }
}

TEST(CommandLine, ErrorsExitWithStatusTwo) {
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> env;
        // Text the error must contain. A bad value from the variable is reported under the flag's
        // name too.
        std::string mentions;
    };
    // 18446744073709551616 is 2^64, one more than the largest accepted capacity. "Arena" shows
    // that the runtime names are case-sensitive.
    const std::vector<Case> cases = {
        {{"--runtime", "Arena"}, std::nullopt, "--runtime"},
        {{}, "Arena", "--runtime"},
        {{"--runtime"}, std::nullopt, "--runtime"},
        {{"--market-capacity", "0x10"}, std::nullopt, "--market-capacity"},
        {{"--market-capacity", "-1"}, std::nullopt, "--market-capacity"},
        {{"--market-capacity", "+5"}, std::nullopt, "--market-capacity"},
        {{"--market-capacity", "1e3"}, std::nullopt, "--market-capacity"},
        {{"--market-capacity", "18446744073709551616"}, std::nullopt, "--market-capacity"},
        {{"--market-capacity", ""}, std::nullopt, "--market-capacity"},
        {{"--version"}, std::nullopt, "--version"},
        {{"positional"}, std::nullopt, "positional"},
    };
    for (const auto& c : cases) {
        RuntimeVariable env(c.env);
        const auto r = parse(c.args);
        ASSERT_TRUE(std::holds_alternative<CliExit>(r)) << ::testing::PrintToString(c.args);
        const auto& exit = std::get<CliExit>(r);
        EXPECT_EQ(exit.status, 2) << ::testing::PrintToString(c.args);
        // Errors belong in `err` alone: first the "error: " line, then the usage line and a
        // pointer to --help.
        EXPECT_TRUE(exit.out.empty());
        EXPECT_TRUE(exit.err.starts_with("error: ")) << exit.err;
        EXPECT_NE(exit.err.find(c.mentions), std::string::npos) << exit.err;
        EXPECT_NE(exit.err.find("Usage: zentrivox-tui2"), std::string::npos) << exit.err;
        EXPECT_NE(exit.err.find("--help"), std::string::npos) << exit.err;
    }
}

TEST(CommandLine, HelpListsTheDeclarations) {
    for (const char* flag : {"-h", "--help"}) {
        const auto r = parse({flag});
        ASSERT_TRUE(std::holds_alternative<CliExit>(r));
        const auto& exit = std::get<CliExit>(r);
        EXPECT_EQ(exit.status, 0);
        EXPECT_TRUE(exit.err.empty());
        const std::string& help = exit.out;
        // Declaration order is listing order.
        const auto config = help.find("-c,--config FILE");
        const auto capacity = help.find("--market-capacity MARKET_CAPACITY");
        const auto runtime = help.find("--runtime KIND");
        ASSERT_NE(config, std::string::npos) << help;
        ASSERT_NE(capacity, std::string::npos) << help;
        ASSERT_NE(runtime, std::string::npos) << help;
        // Positions in the text stand for the order: config before capacity before runtime.
        EXPECT_LT(config, capacity);
        EXPECT_LT(capacity, runtime);
        for (const char* text :
             {"Zentrivox Terminal UI", "zentrivox-tui2", "100000", "{auto,exchange,arena}", "=auto",
              "ZENTRIVOX_RUNTIME", "--no-mouse",
              "Path to Config.toml (sets ZENTRIVOX_CONFIG; overrides all auto-discovery)",
              "Number of market ticks to buffer per asset",
              "Runtime to log into. Saved credentials log in immediately, so this is how to "
              "reach arenas without stopping at the login screen"}) {
            EXPECT_NE(help.find(text), std::string::npos) << text << "\n" << help;
        }
    }
}

}  // namespace
}  // namespace zx::tui
