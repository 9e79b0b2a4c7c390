#pragma once
// The simulator's settings: where it listens, which runtimes it offers and who may log in.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "sim/load_feed.hpp"

namespace zx::sim {

inline constexpr std::uint16_t kDefaultAdminPort = 11001;

struct UserAccount {
    std::string name;
    std::string password;
    std::uint64_t user_id = 0;
};

struct SimConfig {
    std::uint16_t admin_port = kDefaultAdminPort;
    bool arena = false;  // also offer an arena runtime
    // Ways the trading ingresses misbehave, for testing a client against them.
    bool ingress_reject_cancels = false;
    bool ingress_answer_first_cancel = false;
    bool ingress_close_mid_batch = false;
    bool ingress_foreign_report = false;
    std::uint32_t ingress_answer_delay_ms = 0;    // a slow server: each cancel answered this late
    std::uint32_t ingress_snapshot_delay_ms = 0;  // … and each order-list request
    // Ways the arena service misbehaves: "ListMine" answered "Error", "Destroy" answered
    // "Unknown" (and not applied).
    bool arena_list_error = false;
    bool arena_destroy_unknown = false;
    // The market relays: seed of the simulated prices, and snapshots per asset per second
    // (0: the relays send nothing).
    std::uint64_t market_seed = 1;
    double snapshot_rate = 10.0;
    // A synthetic load on the exchange relay instead of its markets, for measuring a client.
    LoadProfile load;
    std::vector<UserAccount> users;
    // Set when no users were given and a demo account with a fresh password was made.
    bool generated_demo = false;
    // Where granted sessions are kept, so that a restarted simulator still accepts them
    // (empty: they end with the process, as a platform restart ends them).
    std::string sessions_file;
};

// Either a configuration to run, or the exit status to leave with (help, or a usage error;
// CLI11 has printed the text already).
struct CommandLine {
    std::optional<SimConfig> config;
    int exit_code = 0;
};
CommandLine parse_command_line(int argc, const char* const* argv);

// "name:password" (the password is everything after the first colon).
Result<UserAccount> parse_user_spec(std::string_view spec);
// One "name:password" per line; blank lines and lines starting with "#" are skipped.
Result<std::vector<UserAccount>> parse_users_file(std::string_view text);

// Numbers users from 1001 in order; names must be unique. With none, makes the account "demo"
// with a random password, so that no fixed password ever opens a simulator.
Result<std::vector<UserAccount>> finish_users(std::vector<UserAccount> users, bool* generated);

// `n` random letters and digits from the kernel's generator.
std::string random_password(std::size_t n);

}  // namespace zx::sim
