/*
 * Splits endpoint text into views of the caller's string, which must outlive the returned
 * HostPort; "[::1]:443" gives the host "[::1]" and port 443.
 */
#include "client-api/net/host_port.hpp"

namespace zx::net {

std::string_view HostPort::bare_host() const {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        return host.substr(1, host.size() - 2);
    }
    return host;
}

std::optional<std::uint16_t> parse_port(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
        // Checking after each digit keeps v from overflowing on long input: it enters a round at
        // 65535 at most, so it never passes 655359.
        if (v > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(v);
}

std::expected<HostPort, HostPortError> parse_host_port(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::unexpected(HostPortError::NoColon);
    const auto port = parse_port(text.substr(colon + 1));
    if (!port) return std::unexpected(HostPortError::BadPort);
    return HostPort{text.substr(0, colon), *port};
}

}  // namespace zx::net
