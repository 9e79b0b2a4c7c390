#pragma once
// "host:port" text, read one way by every path that takes an endpoint: the reachability probe,
// the connections of the login and of every service, and the validation of advertised
// endpoints.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

namespace zx::net {

struct HostPort {
    std::string_view host;  // as written: an IPv6 literal keeps its brackets
    std::uint16_t port = 0;

    // The host as a resolver takes it: an IPv6 literal without its brackets.
    std::string_view bare_host() const;
};

enum class HostPortError { NoColon, BadPort };

// Split at the last colon. The port is decimal digits after an optional "+", at most 65535
// (0 included: whether it may be used is the caller's rule). The host is not checked.
std::expected<HostPort, HostPortError> parse_host_port(std::string_view text);

// A port as above.
std::optional<std::uint16_t> parse_port(std::string_view text);

}  // namespace zx::net
