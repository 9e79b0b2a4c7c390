/*
 * Checks what a runtime advertises about itself before the client uses it. validate_descriptor
 * runs the schema and capability checks, then the service endpoints, then the books, and returns
 * the first failure. Endpoints go through validate_endpoint, which works on the text alone and
 * looks up no names. Login applies these checks to discovered descriptors and again to the one in
 * the receipt.
 */
#include "client-api/session/validation.hpp"

#include <algorithm>
#include <unordered_set>

#include "client-api/admin/socket_address.hpp"
#include "client-api/net/host_port.hpp"

namespace zx::api {
namespace {

bool valid_label(std::string_view label) {
    if (label.empty() || label.size() > 63) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    return std::all_of(label.begin(), label.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-';
    });
}

bool valid_hostname(std::string_view host) {
    if (host.size() > 253) return false;
    for (;;) {
        auto dot = host.find('.');
        // Without a dot, find gives npos and substr takes the rest, so the last label is checked
        // too. Empty labels fail, which rules out an empty host, "a..b" and a trailing dot.
        if (!valid_label(host.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        host.remove_prefix(dot + 1);
    }
}

}  // namespace

Result<void> validate_endpoint(std::string_view host_port) {
    const auto parsed = net::parse_host_port(host_port);
    if (!parsed && parsed.error() == net::HostPortError::NoColon) {
        return fail("endpoint requires host:port");
    }
    if (!parsed || parsed->port == 0) return fail("endpoint requires a nonzero u16 port");
    const std::string_view host = parsed->host;
    if (host.empty()) return fail("invalid endpoint hostname");
    if (host.front() == '[') {
        const auto ip = host.size() >= 2 && host.back() == ']'
                            ? parse_ipv6(host.substr(1, host.size() - 2))
                            : std::nullopt;
        if (!ip) return fail("invalid IPv6 endpoint");
        const bool unspecified =
            std::all_of(ip->begin(), ip->end(), [](std::uint8_t b) { return b == 0; });
        // Refuses the all-zero address :: and multicast, whose first byte is 0xff.
        if (unspecified || (*ip)[0] == 0xff) {
            return fail("endpoint must advertise a unicast address");
        }
        return {};
    }
    // Dotted IPv4 text passes this check as well, since digits are valid in labels; the address
    // rules below then apply to it.
    if (!valid_hostname(host)) return fail("invalid endpoint hostname");
    if (auto ip = parse_ipv4(host)) {
        bool unspecified = (*ip)[0] == 0 && (*ip)[1] == 0 && (*ip)[2] == 0 && (*ip)[3] == 0;
        // The mask keeps the top four bits, so first bytes 224 to 239 (0xe0 to 0xef) all give
        // 0xe0, the IPv4 multicast range.
        if (unspecified || ((*ip)[0] & 0xf0) == 0xe0) {
            return fail("endpoint must advertise a unicast address");
        }
    }
    return {};
}

Result<void> validate_descriptor(const RuntimeDescriptor& d) {
    if (d.wire_schema != 3) return fail("unsupported runtime wire schema");
    if (!d.capabilities.tcp) return fail("runtime must support direct TCP clients");

    const auto& ep = d.endpoints;
    if (auto r = validate_endpoint(ep.control); !r) return r;
    if (auto r = validate_endpoint(ep.observer); !r) return r;
    if (ep.market_relay) {
        if (auto r = validate_endpoint(*ep.market_relay); !r) return r;
    }
    // The two arena endpoints go with the kind: an arena must have both, and any other kind must
    // have neither. The market relay above is optional for either.
    if (d.kind == RuntimeKind::Arena) {
        if (!ep.arena_service) return fail("missing Arena service");
        if (auto r = validate_endpoint(*ep.arena_service); !r) return r;
        if (!ep.arena_ingress) return fail("missing Arena ingress");
        if (auto r = validate_endpoint(*ep.arena_ingress); !r) return r;
    } else if (ep.arena_service || ep.arena_ingress) {
        return fail("Exchange cannot advertise Arena services");
    }

    std::unordered_set<std::uint64_t> seen;
    for (const auto& book : d.books) {
        if (!seen.insert(book.book_id).second) return fail("duplicate book identity");
        if (auto r = validate_endpoint(book.ingress); !r) return r;
        // The opposite of the rule for ingress: market data must be a multicast group, where
        // validate_endpoint refuses one.
        if (!book.market_data.is_multicast() || book.market_data.port == 0) {
            return fail("book market data requires an explicit multicast endpoint");
        }
    }
    return {};
}

}  // namespace zx::api
