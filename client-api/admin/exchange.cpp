/*
 * Sends one length-prefixed request to the admin service over a fresh TCP connection and parses
 * the single reply. admin_exchange serialises the request and passes the buffer to
 * admin_exchange_body, which connects, sends, wipes the body and then reads. The order matters:
 * the secret is gone before the wait for the reply begins.
 */
#include "client-api/admin/exchange.hpp"

#include <array>
#include <string>
#include <vector>

#include "client-api/net/tcp.hpp"

namespace zx::api {
namespace {

struct WipeOnExit {
    SecretBuffer& body;
    ~WipeOnExit() { wipe(body); }
};

}  // namespace

Result<AdminSessionResponse> admin_exchange(std::string_view endpoint, const AdminRequest& request,
                                            const AdminTimeouts& timeouts) {
    SecretBuffer body;
    serialize(request, body);
    return admin_exchange_body(endpoint, body, timeouts);
}

Result<AdminSessionResponse> admin_exchange_body(std::string_view endpoint, SecretBuffer& body,
                                                 const AdminTimeouts& timeouts) {
    // Set up before the first step that can return, so a failed resolve or connect also zeroes the
    // caller's body.
    WipeOnExit guard{body};

    auto addr = net::resolve(net::strip_tcp_prefix(endpoint));
    if (!addr) {
        return fail("Invalid Admin authentication endpoint: " + std::string(endpoint),
                    addr.error().to_string());
    }
    auto sock = net::connect(*addr, timeouts.connect);
    if (!sock) return std::unexpected(sock.error());
    if (auto r = net::set_nodelay(*sock); !r) return std::unexpected(r.error());
    if (auto r = net::set_timeouts(*sock, timeouts.io, timeouts.io); !r) {
        return std::unexpected(r.error());
    }

    if (body.size() > kAdminMaxBody) return fail("Admin request too large");

    // The body's length goes first as four little-endian bytes, so 300 is sent as 2C 01 00 00. The
    // array is reused for the reply's length.
    std::array<std::byte, 4> len{};
    net::put_u32_le(len.data(), static_cast<std::uint32_t>(body.size()));
    auto sent = net::write_all(*sock, len, timeouts.io);
    if (sent) {
        sent =
            net::write_all(*sock, std::as_bytes(std::span(body.data(), body.size())), timeouts.io);
    }
    wipe(body);
    // Some bytes may already have left, so the error can't say whether the request took effect.
    if (!sent) {
        return std::unexpected(
            sent.error().context("Admin request send failed; application unconfirmed"));
    }

    if (auto r = net::read_exact(*sock, len, timeouts.io); !r) {
        return std::unexpected(
            r.error().context("Admin response unavailable; application unconfirmed"));
    }
    std::uint32_t n = net::get_u32_le(len.data());
    // Checked before the allocation, so the received length can't ask for more than kAdminMaxBody
    // bytes.
    if (n == 0 || n > kAdminMaxBody) return fail("invalid Admin response size");

    std::vector<std::byte> reply(n);
    if (auto r = net::read_exact(*sock, reply, timeouts.io); !r) {
        return std::unexpected(
            r.error().context("incomplete Admin response; application unconfirmed"));
    }
    return parse_admin_response(
        std::string_view(reinterpret_cast<const char*>(reply.data()), reply.size()));
}

}  // namespace zx::api
