/*
 * Carries out one request to the arena service per TCP connection and wraps three common requests
 * in typed calls. A request goes out as a little-endian length, the raw session token and the JSON
 * text; the answer comes back as a length and a JSON body. The parsed answer is handed to the
 * recorder, if one is set, before its outcome is judged. The typed calls then unpack the
 * alternative they expect and turn anything else into an error.
 */
#include "client-api/arena/client.hpp"

#include <array>

#include <fmt/format.h>

#include "client-api/net/tcp.hpp"

namespace zx::api {
namespace {

// The description is written with credential tokens redacted, so an unexpected Created or Joined
// answer does not put them in the error text.
std::unexpected<Error> unexpected_response(const ArenaServiceResponse& r) {
    return fail("Unexpected response: " + describe_response(r));
}

}  // namespace

Result<ArenaServiceResponse> request(const ArenaClient& client, const ArenaServiceRequest& req) {
    std::string payload = serialize_request(req);
    // The length field also counts the 16 token bytes. Taking them off the limit here keeps the
    // sum below within 32 bits.
    if (payload.size() > UINT32_MAX - 16) return fail("Failed to serialize request");

    auto addr = net::resolve(net::strip_tcp_prefix(client.endpoint));
    if (!addr) {
        return fail(fmt::format("Invalid {} endpoint: {}", "arena", client.endpoint),
                    addr.error().to_string());
    }
    // The timeout applies to each network step and not to the whole exchange, so a call can last
    // several times as long.
    auto sock = net::connect(*addr, client.timeout);
    if (!sock) {
        return std::unexpected(sock.error().context(
            fmt::format("Failed to connect to Arena Service at {}", client.endpoint)));
    }
    if (auto r = net::set_timeouts(*sock, client.timeout, client.timeout); !r) {
        return std::unexpected(r.error().context("Failed to set read timeout"));
    }

    std::array<std::byte, 4> len{};
    // The length covers the token and the payload but not itself: 100 bytes of JSON give 116.
    net::put_u32_le(len.data(), static_cast<std::uint32_t>(16 + payload.size()));
    if (auto r = net::write_all(*sock, len, client.timeout); !r) {
        return std::unexpected(r.error().context("Arena send (len) failed"));
    }
    if (auto r = net::write_all(*sock, std::as_bytes(std::span(client.token)), client.timeout);
        !r) {
        return std::unexpected(r.error().context("Arena send (token) failed"));
    }
    if (auto r = net::write_all(*sock, std::as_bytes(std::span(payload)), client.timeout); !r) {
        return std::unexpected(r.error().context("Arena send (payload) failed"));
    }

    if (auto r = net::read_exact(*sock, len, client.timeout); !r) {
        return std::unexpected(r.error().context("Arena recv (len) failed"));
    }
    // Unlike the request, the answer has no token, so this length is the size of the body alone.
    std::uint32_t m = net::get_u32_le(len.data());
    // Tested before the allocation, since a 32-bit length could otherwise ask for nearly 4 GiB.
    if (m > kArenaMaxResponse) return fail("Arena response too large");
    std::vector<std::byte> body(m);
    if (auto r = net::read_exact(*sock, body, client.timeout); !r) {
        return std::unexpected(r.error().context("Arena recv (body) failed"));
    }

    auto response =
        parse_response(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
    if (!response) {
        return std::unexpected(response.error().context("Failed to deserialize response"));
    }
    // Recording comes before the Unknown test, so that uncertain outcomes are kept too. An answer
    // that failed to parse never gets this far.
    if (client.record) {
        const std::string kept = recordable_response(*response);
        client.record(rec::Source::ArenaAnswer, std::as_bytes(std::span(kept)));
    }
    if (auto* u = std::get_if<arena::UnknownReply>(&*response)) {
        return fail("Arena application unknown; do not resend automatically: " + u->text);
    }
    return response;
}

// The response is taken by value, so the scrubbing works on a copy and the caller's answer keeps
// its usable tokens.
std::string recordable_response(ArenaServiceResponse r) {
    const auto scrub = [](std::vector<ArenaCredential>& creds) {
        for (auto& c : creds)
            c.token = 0;
    };
    std::visit(
        [&](auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, arena::Created> || std::is_same_v<T, arena::Info>) {
                scrub(x.report.credentials);
                x.report.invite_code.clear();
            } else if constexpr (std::is_same_v<T, arena::Joined> ||
                                 std::is_same_v<T, arena::MyCredentials>) {
                scrub(x.membership.credentials);
            } else if constexpr (std::is_same_v<T, arena::ArenaList>) {
                for (auto& a : x.arenas)
                    a.invite_code.clear();
            }
        },
        r);
    return serialize_response(r);
}

Result<std::vector<ArenaStatusReport>> list_mine(const ArenaClient& client) {
    auto r = request(client, arena::ListMine{});
    if (!r) return std::unexpected(r.error());
    // The list is moved out of the local response. An ErrorReply gets the service's own text, and
    // other alternatives are reported as unexpected.
    if (auto* list = std::get_if<arena::ArenaList>(&*r)) return std::move(list->arenas);
    if (auto* e = std::get_if<arena::ErrorReply>(&*r)) return fail("Arena list failed: " + e->text);
    return unexpected_response(*r);
}

Result<ArenaCreatedReport> get_info(const ArenaClient& client, std::uint64_t arena_id) {
    auto r = request(client, arena::GetInfo{arena_id});
    if (!r) return std::unexpected(r.error());
    if (auto* info = std::get_if<arena::Info>(&*r)) return std::move(info->report);
    if (auto* e = std::get_if<arena::ErrorReply>(&*r)) return fail("Get info failed: " + e->text);
    return unexpected_response(*r);
}

// An error does not prove that the arena still exists: the receive may fail after the request was
// already sent.
Result<void> destroy(const ArenaClient& client, std::uint64_t arena_id) {
    auto r = request(client, arena::Destroy{arena_id});
    if (!r) return std::unexpected(r.error());
    if (std::holds_alternative<arena::Destroyed>(*r)) return {};
    if (auto* e = std::get_if<arena::ErrorReply>(&*r)) {
        return fail("Arena destroy failed: " + e->text);
    }
    return unexpected_response(*r);
}

}  // namespace zx::api
