/*
 * Converts IP socket addresses between text and bytes. The host and port are split by
 * net::parse_host_port, and square brackets around the host then decide between the IPv6 and the
 * IPv4 reader. Host names are refused, not looked up. Each failure is a plain nullopt with no
 * reason attached.
 */
#include "client-api/admin/socket_address.hpp"

#include <arpa/inet.h>

#include <algorithm>

#include <fmt/format.h>

#include "client-api/net/host_port.hpp"

namespace zx::api {

std::optional<std::array<std::uint8_t, 4>> parse_ipv4(std::string_view text) {
    std::array<std::uint8_t, 4> out{};
    for (std::size_t part = 0; part < 4; ++part) {
        auto dot = text.find('.');
        // The last part takes everything that is left, so "1.2.3.4.5" ends with "4.5" and fails on
        // its dot.
        std::string_view digits = part == 3 ? text : text.substr(0, dot);
        if (part < 3 && dot == std::string_view::npos) return std::nullopt;
        // Three digits at most keep v at 999 or below, so it cannot overflow before the range
        // test.
        if (digits.empty() || digits.size() > 3) return std::nullopt;
        if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
        unsigned v = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') return std::nullopt;
            v = v * 10 + static_cast<unsigned>(c - '0');
        }
        if (v > 255) return std::nullopt;
        out[part] = static_cast<std::uint8_t>(v);
        if (part < 3) text.remove_prefix(dot + 1);
    }
    return out;
}

std::optional<std::array<std::uint8_t, 16>> parse_ipv6(std::string_view text) {
    // The longest textual IPv6 form has 45 characters. The copy below exists because inet_pton
    // needs a terminated string.
    if (text.size() > 45) return std::nullopt;
    std::string z(text);
    std::array<std::uint8_t, 16> out{};
    if (::inet_pton(AF_INET6, z.c_str(), out.data()) != 1) return std::nullopt;
    return out;
}

std::optional<SocketAddress> parse_socket_address(std::string_view text) {
    const auto parsed = net::parse_host_port(text);
    if (!parsed) return std::nullopt;
    const std::string_view host = parsed->host;
    SocketAddress out;
    out.port = parsed->port;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        auto ip = parse_ipv6(host.substr(1, host.size() - 2));
        if (!ip) return std::nullopt;
        out.v6 = true;
        out.ip = *ip;
        return out;
    }
    auto ip = parse_ipv4(host);
    if (!ip) return std::nullopt;
    // The other twelve bytes stay zero, which lets the defaulted equality compare IPv4 addresses
    // correctly.
    std::copy(ip->begin(), ip->end(), out.ip.begin());
    return out;
}

std::string SocketAddress::to_string() const {
    if (!v6) return fmt::format("{}.{}.{}.{}:{}", ip[0], ip[1], ip[2], ip[3], port);
    char buf[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET6, ip.data(), buf, sizeof buf);
    return fmt::format("[{}]:{}", buf, port);
}

}  // namespace zx::api
