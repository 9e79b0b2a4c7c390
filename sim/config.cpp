/*
 * Turns the command line into a SimConfig, or into an exit status when there is nothing to run.
 * Options are parsed first, then the load phases, then accounts from the users file, then those
 * from --user, and finish_users checks the joined list and numbers it. The parsing helpers report
 * failure as a Result, which parse_command_line prints to stderr as a usage error with status 2.
 */
#include "sim/config.hpp"

#include <sys/random.h>

#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

namespace zx::sim {

// Splits at the first colon, so "ann:a:b" is the user "ann" with the password "a:b". An empty name
// is refused, while "ann:" is accepted with an empty password. The id stays 0 until finish_users
// gives one.
Result<UserAccount> parse_user_spec(std::string_view spec) {
    auto colon = spec.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return fail("expected name:password");
    }
    return UserAccount{std::string(spec.substr(0, colon)), std::string(spec.substr(colon + 1)), 0};
}

Result<std::vector<UserAccount>> parse_users_file(std::string_view text) {
    std::vector<UserAccount> users;
    std::size_t line_no = 0;
    while (!text.empty()) {
        // Counts skipped lines too, so that the number in an error message is the one an editor
        // shows.
        ++line_no;
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // The last line may lack a newline: then substr has taken the rest, and clearing the text
        // ends the loop. Without the case split, npos + 1 would wrap to 0 and the same line would
        // be read for ever.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        // Accepts files with Windows line ends; the carriage return would otherwise become the
        // last character of the password.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        auto user = parse_user_spec(line);
        if (!user)
            return fail(fmt::format("users file line {}: {}", line_no, user.error().message()));
        users.push_back(std::move(*user));
    }
    return users;
}

std::string random_password(std::size_t n) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    while (out.size() < n) {
        unsigned char b[64];
        // On failure got is -1, the inner loop does nothing, and the outer loop asks again; n = 0
        // never gets here.
        ssize_t got = ::getrandom(b, sizeof b, 0);
        for (ssize_t i = 0; i < got && out.size() < n; ++i) {
            // 248 = 4 * 62: drop the top bytes so that every character is equally likely.
            if (b[i] < 248) out.push_back(kAlphabet[b[i] % kAlphabet.size()]);
        }
    }
    return out;
}

Result<std::vector<UserAccount>> finish_users(std::vector<UserAccount> users, bool* generated) {
    *generated = users.empty();
    if (users.empty()) users.push_back({"demo", random_password(16), 0});
    std::set<std::string> names;
    std::uint64_t next_id = 1001;
    for (auto& u : users) {
        // The users file and --user feed the same list, so a name given once in each is a
        // duplicate too.
        if (!names.insert(u.name).second) return fail("user " + u.name + " is given twice");
        u.user_id = next_id++;
    }
    return users;
}

CommandLine parse_command_line(int argc, const char* const* argv) {
    CLI::App app{"Local platform simulator for zentrivox-tui2 (listens on 127.0.0.1 only)",
                 "zentrivox-sim"};
    // The options write straight into these variables, so a field's initial value in SimConfig is
    // the default that capture_default_str puts in the help text.
    SimConfig cfg;
    std::vector<std::string> user_specs;
    std::string users_file;
    // The upper limit of 65335 leaves 200 port numbers above the admin port for the services that
    // follow it.
    app.add_option("--admin-port", cfg.admin_port, "Admin service port; other services follow it")
        ->check(CLI::Range(1, 65535 - 200))
        ->capture_default_str();
    app.add_flag("--arena", cfg.arena, "Also offer an arena runtime");
    app.add_flag("--ingress-reject-cancels", cfg.ingress_reject_cancels,
                 "Trading ingresses refuse every cancel");
    app.add_flag("--ingress-answer-first-cancel", cfg.ingress_answer_first_cancel,
                 "Trading ingresses answer only the first cancel of a connection");
    app.add_flag("--ingress-close-mid-batch", cfg.ingress_close_mid_batch,
                 "Trading ingresses close the connection inside a cancel's answer");
    app.add_flag("--ingress-foreign-report", cfg.ingress_foreign_report,
                 "Trading ingresses answer cancels with another user's report");
    app.add_option("--ingress-answer-delay", cfg.ingress_answer_delay_ms,
                   "Trading ingresses answer each cancel this many milliseconds late")
        ->check(CLI::Range(0, 600000))
        ->capture_default_str();
    app.add_option("--ingress-snapshot-delay", cfg.ingress_snapshot_delay_ms,
                   "Trading ingresses answer each order-list request this many milliseconds late")
        ->check(CLI::Range(0, 600000))
        ->capture_default_str();
    app.add_flag("--arena-list-error", cfg.arena_list_error,
                 "The arena service answers every arena list with an error");
    app.add_flag("--arena-destroy-unknown", cfg.arena_destroy_unknown,
                 "The arena service answers every destroy with an unknown outcome");
    app.add_option("--seed", cfg.market_seed, "Seed of the simulated market prices")
        ->capture_default_str();
    app.add_option("--snapshot-rate", cfg.snapshot_rate,
                   "Book snapshots per asset per second on the market relays")
        ->check(CLI::Range(0.0, 1000.0))
        ->capture_default_str();
    std::string load_phases;
    app.add_option("--load", load_phases,
                   "Exchange relay sends synthetic snapshots instead: RATExSECONDS phases, "
                   "comma-separated (rate over all load assets), from the first relay client on");
    app.add_option("--load-assets", cfg.load.assets, "Assets the load is spread over (ids 1 to N)")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    app.add_option("--load-drop-every", cfg.load.drop_every_s,
                   "Under load, close each relay connection after this many seconds")
        ->check(CLI::Range(0.0, 86400.0));
    app.add_option("--load-stamps", cfg.load.stamps_path,
                   "Under load, write `asset sequence send_ns phase` for every snapshot here");
    app.add_option("--user", user_specs,
                   "Account as NAME:PASSWORD (repeatable; visible to local process listings)");
    app.add_option("--users-file", users_file, "File with one NAME:PASSWORD per line")
        ->check(CLI::ExistingFile);
    app.add_option("--sessions-file", cfg.sessions_file,
                   "Keep granted sessions in this file, so that a restart still accepts them");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // CLI11 numbers each kind of error from 100 up; a shell script wants the usual 2.
        const int code = app.exit(e);
        // A request for help arrives here as an exception too, and app.exit returns 0 for it;
        // either way no configuration is returned.
        return {std::nullopt, code == 0 ? 0 : 2};
    }

    auto usage_error = [](const std::string& text) {
        fmt::print(stderr, "zentrivox-sim: {}\n", text);
        return CommandLine{std::nullopt, 2};
    };
    if (!load_phases.empty()) {
        auto phases = parse_load_phases(load_phases);
        if (!phases) return usage_error("--load: " + phases.error().message());
        cfg.load.phases = std::move(*phases);
    }
    std::vector<UserAccount> users;
    if (!users_file.empty()) {
        std::ifstream in(users_file);
        std::stringstream ss;
        ss << in.rdbuf();
        // An empty file passes this test and adds no users; without --user the demo account is
        // then made.
        if (!in) return usage_error("cannot read " + users_file);
        auto parsed = parse_users_file(ss.str());
        if (!parsed) return usage_error(parsed.error().message());
        users = std::move(*parsed);
    }
    for (const auto& spec : user_specs) {
        auto user = parse_user_spec(spec);
        if (!user) return usage_error("--user: " + user.error().message());
        // Appended after the file's users, so ids follow that order: with two users in the file,
        // the first --user becomes 1003.
        users.push_back(std::move(*user));
    }
    auto finished = finish_users(std::move(users), &cfg.generated_demo);
    if (!finished) return usage_error(finished.error().message());
    cfg.users = std::move(*finished);
    return {std::move(cfg), 0};
}

}  // namespace zx::sim
