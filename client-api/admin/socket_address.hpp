#pragma once
// A literal IP socket address ("10.0.0.1:5000", "[ff02::1]:5000"), as books publish market data.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zx::api {

struct SocketAddress {
    bool v6 = false;
    std::array<std::uint8_t, 16> ip{};  // IPv4 uses the first four bytes
    std::uint16_t port = 0;

    bool is_multicast() const { return v6 ? ip[0] == 0xff : (ip[0] & 0xf0) == 0xe0; }
    std::string to_string() const;
    bool operator==(const SocketAddress&) const = default;
};

// Dotted decimal with exactly four parts, no leading zeros.
std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view text);
std::optional<std::array<std::uint8_t, 16>> parse_ipv6(std::string_view text);
// "a.b.c.d:port" or "[v6]:port", the port as every endpoint reads it (net/host_port.hpp).
std::optional<SocketAddress> parse_socket_address(std::string_view text);

}  // namespace zx::api
