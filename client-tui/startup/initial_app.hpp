#pragma once
// The application state the login screen starts from: saved credentials, runtime choice,
// server list and one reachability probe per server.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client-api/config/client_config.hpp"
#include "client-api/config/directories.hpp"
#include "client-api/net/probe.hpp"
#include "client-tui/app.hpp"
#include "client-tui/server_entry.hpp"
#include "common/channel.hpp"
#include "common/error.hpp"

namespace zx::tui {

// ZENTRIVOX_USER when non-empty, else connection.username when non-empty, else "".
std::string resolve_username(const api::EnvLookup& env, const api::ClientConfig& config);
// ZENTRIVOX_PASS when set, even to "", else "".
std::string resolve_password(const api::EnvLookup& env);

// "auto", "exchange" or "arena", ignoring ASCII case; anything else is Auto.
RuntimeChoice runtime_choice_of(std::string_view runtime);

struct LoginDefaults {
    std::vector<ServerEntry> servers;
    std::string username;
    std::string password;
    RuntimeChoice runtime_choice = RuntimeChoice::Auto;
    std::uint64_t market_capacity = 100000;
    // A server the user asked for by name; it counts as the user's own selection.
    std::optional<std::size_t> preselected;
    std::optional<RecordPlan> record;
};

// Starts each list in the sort the config file names; what it cannot take comes back as a
// line to warn with.
std::vector<std::string> apply_ui_config(const api::UiConfig& ui, DashboardView& view);

// `probes` carries the servers' probe answers, tagged with their index in the list.
App initial_app(LoginDefaults defaults, chan::Receiver<api::ProbeResult> probes);

// Probes the servers a few at a time, in list order (`api::start_probe_pool`); an error when
// not one probe thread could start.
Result<chan::Receiver<api::ProbeResult>> start_probes(const std::vector<ServerEntry>& servers);

}  // namespace zx::tui
