/*
 * Builds the list of servers offered at login and finds a profile in it by name. build_server_list
 * takes the first source that yields entries: profiles, then a single endpoint, then the built-in
 * hosts. match_profile walks the same profiles in the same order, so its index fits the built
 * list.
 */
#include "client-tui/startup/servers.hpp"

#include <fmt/format.h>

#include "client-api/net/tcp.hpp"

namespace zx::tui {

namespace {

// Changes only the bytes A to Z, whatever the locale; the bytes of UTF-8 letters beyond ASCII stay
// as they are.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::string endpoint_host(std::string_view auth_endpoint) {
    const std::string_view rest = net::strip_tcp_prefix(auth_endpoint);
    // Brackets keep the colons of an IPv6 address out of the port search: "[::1]:11001" gives
    // "::1". Without a closing bracket the last colon decides.
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close != std::string_view::npos) return std::string(rest.substr(1, close - 1));
    }
    // When there is no colon, rfind gives npos and substr returns the whole text.
    return std::string(rest.substr(0, rest.rfind(':')));
}

std::vector<ServerEntry> build_server_list(const api::ClientConfig& config) {
    std::vector<ServerEntry> out;
    if (config.connection) {
        const auto& conn = *config.connection;
        // The ports belong to the connection, so the profiles share them.
        const api::PortConfig ports = conn.ports.value_or(api::PortConfig{});
        if (!conn.profiles.empty()) {
            for (std::size_t i = 0; i < conn.profiles.size(); ++i) {
                const auto& p = conn.profiles[i];
                ServerEntry e;
                e.name = p.name.value_or(fmt::format("Profile {}", i + 1));
                e.host = p.host.value_or("127.0.0.1");
                e.auth_endpoint = p.auth.value_or(fmt::format("{}:11001", e.host));
                e.log_pub = ports.log_pub;
                e.fill_pub = ports.fill_pub;
                out.push_back(std::move(e));
            }
            // One profile is enough to hide connection.auth_endpoint and the built-in entries.
            return out;
        }
        if (conn.auth_endpoint) {
            out.push_back(ServerEntry{"Default", endpoint_host(*conn.auth_endpoint),
                                      *conn.auth_endpoint, ports.log_pub, ports.fill_pub});
            return out;
        }
    }
    for (auto [name, host] :
         {std::pair{"Campus", kCampusHost}, std::pair{"Singapore", kSingaporeHost}}) {
        out.push_back(ServerEntry{name, std::string(host), fmt::format("{}:11001", host),
                                  std::nullopt, std::nullopt});
    }
    return out;
}

std::optional<std::size_t> match_profile(const api::ClientConfig& config, std::string_view filter) {
    if (filter.empty() || !config.connection) return std::nullopt;
    const std::string needle = ascii_lower(filter);
    const auto& profiles = config.connection->profiles;
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        // Only names written in the configuration are searched; a generated "Profile 2" is not
        // found.
        if (profiles[i].name && ascii_lower(*profiles[i].name).find(needle) != std::string::npos) {
            return i;
        }
    }
    return std::nullopt;
}

}  // namespace zx::tui
