#pragma once
// One row of the login screen's server list.

#include <cstdint>
#include <optional>
#include <string>

namespace zx::tui {

struct ServerEntry {
    std::string name;
    std::string host;
    std::string auth_endpoint;  // "host:port", optional "tcp://" prefix
    std::optional<std::uint16_t> log_pub;
    std::optional<std::uint16_t> fill_pub;

    bool operator==(const ServerEntry&) const = default;
};

}  // namespace zx::tui
