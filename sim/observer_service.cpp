/*
 * Streams one user's account events over TCP for as long as the client stays connected. Each
 * connection runs serve on its own server thread: it reads a fixed-size login, checks it against
 * the directory's sessions, subscribes to the shared accounts and then forwards events in batches.
 * Nothing is sent back for a refused login; the stream just closes. The connection threads share
 * only the running flag, the directory, the accounts and the log callback.
 */
#include "sim/observer_service.hpp"

#include <array>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-api/feed/encode.hpp"
#include "client-api/net/recv_some.hpp"

namespace zx::sim {
namespace {

// Caps the events in one write, so a busy account can't keep serve from its stop and disconnect
// checks.
constexpr std::size_t kBatch = 256;

std::uint64_t wall_ns() {
    return api::login_timestamp(std::chrono::system_clock::now());
}

// The generic lambda must compile for each alternative of AccountEvent, so a new event type needs
// an append_message overload too.
void append_event(std::vector<std::byte>& out, const AccountEvent& e) {
    std::visit([&out](const auto& r) { api::append_message(out, r); }, e);
}

// The client sends nothing after its login; the end of its stream means it has gone.
bool peer_gone(const net::Socket& sock) {
    // Whatever arrives is read and dropped. The read doesn't wait, so events aren't held up, and a
    // read error counts as gone just like end of stream.
    std::array<std::byte, 256> sink{};
    const auto got = net::recv_some(sock, sink, net::Wait::Never);
    return !got || got->end();
}

}  // namespace

bool login_allowed(const Directory& directory, std::uint64_t runtime_id,
                   const api::ObserverLogin& login, std::uint64_t now_ns) {
    // Expiry is exclusive: a session expiring at 1000 passes at 999 and is refused at 1000.
    const auto session = directory.session(login.token);
    return session && session->user_id == login.user_id && session->runtime_id == runtime_id &&
           session->expires_at_unix_ns > now_ns;
}

ObserverService::ObserverService(const ObserverConfig& config, std::shared_ptr<Directory> directory,
                                 std::shared_ptr<DemoAccounts> accounts, LogFn log)
    : config_(config),
      directory_(std::move(directory)),
      accounts_(std::move(accounts)),
      log_(std::move(log)) {}

Result<std::unique_ptr<ObserverService>> ObserverService::start(
    const ObserverConfig& config, std::shared_ptr<Directory> directory,
    std::shared_ptr<DemoAccounts> accounts, LogFn log) {
    std::unique_ptr<ObserverService> s(
        new ObserverService(config, std::move(directory), std::move(accounts), std::move(log)));

    // The handler holds a raw pointer into the heap object, which stays put when the unique_ptr is
    // returned. A connection may be served before server_ is assigned, so serve must not use
    // server_.
    auto server =
        TcpServer::start(config.port, [p = s.get()](net::Socket& sock) { p->serve(sock); });
    if (!server) return std::unexpected(server.error());
    s->server_ = std::move(*server);
    return s;
}

ObserverService::~ObserverService() {
    stop();
}

void ObserverService::stop() {
    // The flag goes down first, because the server's stop waits for connection threads that leave
    // their loop on seeing it.
    running_->store(false);
    if (server_) server_->stop();
}

void ObserverService::serve(net::Socket& sock) {
    std::array<std::byte, api::kObserverLoginMessageSize> bytes{};
    if (!net::read_exact(sock, bytes, net::deadline_in(config_.login_timeout))) return;
    const auto login = api::decode_observer_login(bytes);
    if (!login || !login_allowed(*directory_, config_.runtime_id, *login, wall_ns())) {
        log_("observer: login refused, closing the stream");
        return;
    }
    log_(fmt::format("observer: streaming to user {}", login->user_id));

    const bool arena = config_.arena;
    auto events = accounts_->subscribe(login->user_id, [arena](std::uint64_t asset_id) {
        return (asset_id >= api::kArenaAssetIdMin) == arena;
    });
    std::vector<std::byte> out;
    while (running_->load()) {
        // The timeout bounds how long a quiet stream takes to notice a stop or a departed client.
        auto [first, err] = events.recv_timeout(std::chrono::milliseconds(100));
        if (first) {
            append_event(out, *first);
            // Counting starts at 1 for the event already appended, so at most 255 more join it.
            for (std::size_t n = 1; n < kBatch; ++n) {
                auto next = events.try_recv().first;
                if (!next) break;
                append_event(out, *next);
            }
            if (!net::write_all(sock, out, net::deadline_in(std::chrono::seconds(5)))) break;
            out.clear();
        }
        // Checked on idle rounds too: with no events there is no write whose failure would reveal
        // that the client left.
        if (peer_gone(sock)) break;
    }
    log_(fmt::format("observer: stream to user {} closed", login->user_id));
}

}  // namespace zx::sim
