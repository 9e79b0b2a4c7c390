/*
 * Answers the simulator's admin requests over TCP, one length-prefixed JSON request and one reply
 * per connection. The connection handler reads the body within limits, passes it to
 * handle_admin_request and writes back the serialized result. That function decodes the body,
 * picks the operation and turns each refusal into a rejection reply. Accounts, runtimes and
 * sessions live in the shared Directory; nothing is kept here between connections.
 */
#include "sim/admin_service.hpp"

#include <array>
#include <chrono>

#include <fmt/format.h>

#include "client-api/admin/exchange.hpp"
#include "client-api/admin/request.hpp"
#include "client-api/json/reader.hpp"

namespace zx::sim {
namespace {

using namespace std::chrono_literals;

// One text for both operations, so the reply does not tell an unknown name from a wrong password.
constexpr std::string_view kBadCredentials = "invalid username or password";

// Checks the credentials for this request alone and opens no session.
api::AdminSessionResponse list_runtimes(Directory& dir, const api::ListRuntimesRequest& r,
                                        const LogFn& log) {
    if (dir.authenticate(r.username, r.password) == nullptr) {
        log(fmt::format("admin: ListRuntimes for {}: rejected", r.username));
        return api::AdminRejected{std::string(kBadCredentials)};
    }
    api::RuntimeList list;
    for (const auto& rt : dir.runtimes())
        list.runtimes.push_back(rt.descriptor);
    log(fmt::format("admin: ListRuntimes for {}: {} runtime(s)", r.username, list.runtimes.size()));
    return list;
}

// The credentials come first, so only a known user learns whether a runtime exists. The session is
// opened after both checks, and a refused login leaves no record.
api::AdminSessionResponse login(Directory& dir, const api::LoginRequest& r, const LogFn& log) {
    const UserAccount* user = dir.authenticate(r.username, r.password);
    if (user == nullptr) {
        log(fmt::format("admin: Login for {}: rejected", r.username));
        return api::AdminRejected{std::string(kBadCredentials)};
    }
    const SimRuntime* rt = dir.runtime(r.runtime_id);
    if (rt == nullptr) {
        log(fmt::format("admin: Login for {}: no runtime {}", r.username, r.runtime_id));
        return api::AdminRejected{fmt::format("unknown runtime {}", r.runtime_id)};
    }
    SessionRecord s = dir.open_session(*user, r.runtime_id);
    api::ReadySession ready;
    ready.runtime = rt->descriptor;
    ready.user_id = user->user_id;
    ready.token = s.token;
    ready.expires_at_unix_ns = s.expires_at_unix_ns;
    ready.permissions = 0;
    // These two figures match kQuotaArenas and kQuotaTraders in the arena service; change them
    // together.
    ready.arena_quota = 4;
    ready.max_traders = 8;
    ready.assets = rt->assets;
    ready.bank_asset_id = rt->bank_asset_id;
    log(fmt::format("admin: Login for {} to runtime {}: ready", r.username, r.runtime_id));
    return ready;
}

// Returns without a reply when a read fails or the length is out of range. Each of the four
// transfers gets a new five-second deadline, so a slow peer can hold the handler for about 20
// seconds.
void serve(Directory& dir, net::Socket& sock, const LogFn& log) {
    std::array<std::byte, 4> len{};
    if (!net::read_exact(sock, len, net::deadline_in(5s))) return;
    std::uint32_t n = net::get_u32_le(len.data());
    // Checked before the buffer is allocated, as the length comes from the peer.
    if (n == 0 || n > api::kAdminMaxBody) return;
    api::SecretBuffer body(n);  // holds a password
    if (!net::read_exact(sock, std::as_writable_bytes(std::span(body.data(), body.size())),
                         net::deadline_in(5s))) {
        return;
    }
    auto response = handle_admin_request(dir, std::string_view(body.data(), body.size()), log);
    std::string reply = api::serialize_admin_response(response);
    net::put_u32_le(len.data(), static_cast<std::uint32_t>(reply.size()));
    if (net::write_all(sock, len, net::deadline_in(5s))) {
        (void)net::write_all(sock, std::as_bytes(std::span(reply)), net::deadline_in(5s));
    }
}

}  // namespace

api::AdminSessionResponse handle_admin_request(Directory& directory, std::string_view body,
                                               const LogFn& log) {
    // The reader's reasons can quote member values, passwords included: they are not logged.
    auto doc = json::parse(body);
    // A parse failure becomes a decode failure, so the single check below covers both.
    auto request = doc ? api::decode_admin_request(*doc)
                       : json::Decoded<api::AdminRequest>(json::decode_fail("not JSON"));
    if (!request) {
        log("admin: malformed request");
        return api::AdminRejected{"malformed request"};
    }
    if (auto* r = std::get_if<api::ListRuntimesRequest>(&*request)) {
        return list_runtimes(directory, *r, log);
    }
    if (auto* r = std::get_if<api::LoginRequest>(&*request)) return login(directory, *r, log);
    // Reached by requests that decode correctly but are neither of the two kinds above.
    log(fmt::format("admin: {} is not offered", api::request_type(*request)));
    return api::AdminRejected{
        fmt::format("{} is not supported by the simulator", api::request_type(*request))};
}

Result<std::unique_ptr<TcpServer>> start_admin_service(std::shared_ptr<Directory> directory,
                                                       std::uint16_t port, LogFn log) {
    // The handler holds its own shared reference, which keeps the Directory alive as long as the
    // handler exists.
    return TcpServer::start(port, [directory, log = std::move(log)](net::Socket& sock) {
        serve(*directory, sock, log);
    });
}

}  // namespace zx::sim
