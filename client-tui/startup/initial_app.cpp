/*
 * Builds the login screen's starting state from the environment, the configuration and a server
 * list, and starts the probes that report on those servers. The small resolvers produce values for
 * the fields of LoginDefaults. start_probes reads the server list and returns the receiving end of
 * a channel; initial_app then takes the defaults and that receiver. Both must be given the same
 * list in the same order, because an answer finds its server by index.
 */
#include "client-tui/startup/initial_app.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "client-api/net/probe.hpp"

namespace zx::tui {

std::string resolve_username(const api::EnvLookup& env, const api::ClientConfig& config) {
    if (auto user = env("ZENTRIVOX_USER"); user && !user->empty()) return *user;
    if (config.connection && config.connection->username && !config.connection->username->empty()) {
        return *config.connection->username;
    }
    return {};
}

std::string resolve_password(const api::EnvLookup& env) {
    return env("ZENTRIVOX_PASS").value_or("");
}

RuntimeChoice runtime_choice_of(std::string_view runtime) {
    std::string lower(runtime);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "exchange") return RuntimeChoice::Exchange;
    if (lower == "arena") return RuntimeChoice::Arena;
    return RuntimeChoice::Auto;
}

std::vector<std::string> apply_ui_config(const api::UiConfig& ui, DashboardView& view) {
    std::vector<std::string> warnings;
    const auto start = [&](const std::optional<std::string>& text, std::string_view key,
                           std::span<const std::string_view> names, ListRows& list) {
        // A key missing from the config file leaves the list's present query as it is, without a
        // warning.
        if (!text) return;
        if (const auto q = parse_sort(*text, names)) {
            list.query = *q;
            return;
        }
        std::string known;
        // The hint leaves out the first name, so `names` must hold at least one entry: subspan(1)
        // of an empty span is undefined.
        for (const std::string_view n : names.subspan(1))
            known += fmt::format("{}\"{}\"", known.empty() ? "" : ", ", n);
        warnings.push_back(
            fmt::format("ui.{}: \"{}\" is not a column to sort by ({}, \"-\" before one for "
                        "descending)",
                        key, *text, known));
    };
    start(ui.asset_sort, "asset_sort", asset_sort_names(), view.markets);
    start(ui.arena_sort, "arena_sort", arena_sort_names(), view.arenas);
    start(ui.participant_sort, "participant_sort", participant_sort_names(), view.participants);
    return warnings;
}

App initial_app(LoginDefaults defaults, chan::Receiver<api::ProbeResult> probes) {
    App app;
    // Sized before the next line moves the list away; each server gets one status, at its own
    // index.
    app.login.probe_status.assign(defaults.servers.size(), ProbeStatus::Probing);
    app.login.servers = std::move(defaults.servers);
    app.login.probe_rx = std::move(probes);
    // Answers that came before this are taken by the loop's first pass.
    app.login.probe_rx.set_listener(app.login.waker);
    // Both strings are tested here, ahead of the moves below that empty them. Automatic login
    // needs both; a missing username puts the focus on that field instead.
    app.login.auto_login = !defaults.username.empty() && !defaults.password.empty();
    app.login.focus = defaults.username.empty() ? LoginFocus::Username : LoginFocus::Password;
    app.login.username = std::move(defaults.username);
    app.login.password = std::move(defaults.password);
    app.login.runtime_choice = defaults.runtime_choice;
    app.market_capacity = defaults.market_capacity;
    app.record = std::move(defaults.record);
    // The bound is checked against the list now held by `app`, since `defaults.servers` has been
    // moved from. An index past the end is dropped and the default selection stays.
    if (defaults.preselected && *defaults.preselected < app.login.servers.size()) {
        app.login.selected_server = static_cast<std::uint32_t>(*defaults.preselected);
        app.login.selection_moved = true;
    }
    return app;
}

Result<chan::Receiver<api::ProbeResult>> start_probes(const std::vector<ServerEntry>& servers) {
    std::vector<std::string> endpoints;
    endpoints.reserve(servers.size());
    for (const auto& server : servers)
        endpoints.push_back(server.auth_endpoint);
    // Room for every answer: a probe thread never waits for the screen.
    auto [tx, rx] = chan::bounded<api::ProbeResult>(std::max<std::size_t>(servers.size(), 1));
    // The sender goes to the pool for good; only the receiver leaves this function.
    if (auto started = api::start_probe_pool(std::move(endpoints), std::move(tx)); !started)
        return std::unexpected(std::move(started.error()));
    // `rx` is a structured binding, which a plain return would not move implicitly.
    return std::move(rx);
}

}  // namespace zx::tui
