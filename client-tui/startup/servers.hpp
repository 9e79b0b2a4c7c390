#pragma once
// The login screen's server list, built from the configuration or the built-in entries.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client-api/config/client_config.hpp"
#include "client-tui/server_entry.hpp"

namespace zx::tui {

// The built-in entries: "Campus" is this machine, so a local simulator on the default admin
// port is reachable with no configuration; "Singapore" is a placeholder to be replaced by a
// profile in Config.toml.
inline constexpr std::string_view kCampusHost = "127.0.0.1";
inline constexpr std::string_view kSingaporeHost = "singapore.zentrivox.example";

// The host part of an endpoint text: without "tcp://", the inside of "[...]", or the text
// before the last ":" (all of it when there is none).
std::string endpoint_host(std::string_view auth_endpoint);

// Profiles in file order; else one "Default" entry from connection.auth_endpoint; else the
// built-in entries.
std::vector<ServerEntry> build_server_list(const api::ClientConfig& config);

// Index of the first profile whose name contains `filter`, ignoring ASCII case; nothing for an
// empty filter or a configuration without profiles.
std::optional<std::size_t> match_profile(const api::ClientConfig& config, std::string_view filter);

}  // namespace zx::tui
