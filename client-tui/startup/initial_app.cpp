#include "client-tui/startup/initial_app.hpp"

#include <system_error>
#include <thread>
#include <utility>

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

App initial_app(LoginDefaults defaults, std::vector<chan::Receiver<bool>> probes) {
    App app;
    app.login.probe_status.assign(defaults.servers.size(), ProbeStatus::Probing);
    app.login.servers = std::move(defaults.servers);
    app.login.probe_rx = std::move(probes);
    app.login.auto_login = !defaults.username.empty() && !defaults.password.empty();
    app.login.focus = defaults.username.empty() ? LoginFocus::Username : LoginFocus::Password;
    app.login.username = std::move(defaults.username);
    app.login.password = std::move(defaults.password);
    app.login.runtime_choice = defaults.runtime_choice;
    app.market_capacity = defaults.market_capacity;
    if (defaults.preselected && *defaults.preselected < app.login.servers.size()) {
        app.login.selected_server = static_cast<std::uint32_t>(*defaults.preselected);
        app.login.selection_moved = true;
    }
    return app;
}

Result<std::vector<chan::Receiver<bool>>> start_probes(const std::vector<ServerEntry>& servers) {
    std::vector<chan::Receiver<bool>> out;
    out.reserve(servers.size());
    for (const auto& server : servers) {
        auto [tx, rx] = chan::bounded<bool>(1);
        try {
            std::thread(api::run_probe, server.auth_endpoint, std::move(tx)).detach();
        } catch (const std::system_error& e) {
            return fail("failed to spawn thread", e.what());
        }
        out.push_back(std::move(rx));
    }
    return out;
}

}  // namespace zx::tui
