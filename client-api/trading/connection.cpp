/*
 * Opens an authenticated trading connection and returns the handle to it. The opening thread looks
 * up the book, connects and logs in through run_handshake while it alone owns the socket and
 * poller; after that both move into a new I/O thread. From then on the handle works through what
 * the two sides share: the gate for admission and stopping, the command and result queues, the
 * mirror and the waker. Destroying the handle joins the thread, so it can block until the thread's
 * current pass ends.
 */
#include "client-api/trading/connection.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "client-api/net/recv_some.hpp"
#include "client-api/net/send_some.hpp"
#include "client-api/trading/io_loop.hpp"
#include "client-api/trading/shared.hpp"
#include "common/wall_clock.hpp"

namespace zx::api::trading {
namespace {

using Clock = std::chrono::steady_clock;

std::unexpected<Error> os_error(int err) {
    return std::unexpected(Error(net::system_error_text(err)));
}

// The current flags are read first so that O_NONBLOCK is added to them instead of replacing them.
// If F_GETFL fails, F_SETFL is not tried, so errno still belongs to the call that failed.
Result<void> set_nonblocking(const net::Socket& s) {
    const int flags = ::fcntl(s.fd(), F_GETFL);
    if (flags < 0 || ::fcntl(s.fd(), F_SETFL, flags | O_NONBLOCK) != 0) return os_error(errno);
    return {};
}

}  // namespace

struct TradingConnection::Impl {
    std::shared_ptr<ConnectionShared> shared;
    chan::Sender<CommandBytes> commands;
    ResultReceivers results;
    std::shared_ptr<net::Waker> waker;
    std::thread io;

    ~Impl() {
        // The flag must be set before the wake: woken first, the thread could find the gate open
        // and go back to waiting. The join comes before the members are destroyed, and is skipped
        // when the thread could not be started.
        shared->gate.stop("trading connection closed");
        (void)waker->wake();  // without it the thread still sees the flag within one idle wait
        if (io.joinable()) io.join();
    }
};

TradingConnection::TradingConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TradingConnection::TradingConnection(TradingConnection&&) noexcept = default;
// Assigning over a live connection destroys its Impl, which stops it and waits for its thread. A
// moved-from handle holds no Impl and may only be destroyed or assigned to.
TradingConnection& TradingConnection::operator=(TradingConnection&&) noexcept = default;
TradingConnection::~TradingConnection() = default;

const ConnectionScope& TradingConnection::scope() const {
    return impl_->shared->scope;
}

Result<RequestKey> TradingConnection::admit(const Command& command) {
    const auto& waker = impl_->waker;
    return impl_->shared->gate.admit(command, impl_->commands, [&] { return waker->wake(); });
}

bool TradingConnection::stopped() const {
    return impl_->shared->gate.stopped();
}
std::optional<std::string> TradingConnection::stop_reason() const {
    return impl_->shared->gate.stop_reason();
}
GateCounts TradingConnection::gate_counts() const {
    return impl_->shared->gate.counts();
}
MirrorView TradingConnection::mirror() const {
    return impl_->shared->mirror.view();
}
std::uint64_t TradingConnection::receipt_bytes_held() const {
    return impl_->shared->budget->held();
}
void TradingConnection::subscribe(ResultQueue queue, bool on) {
    impl_->shared->subscribed.set(queue, on);
}
ResultReceivers& TradingConnection::results() {
    return impl_->results;
}

namespace {

// The interrupt's eventfd is watched by the handshake's poller only while it runs: the poller
// goes on to the I/O thread, which knows nothing of it.
constexpr std::uint64_t kInterruptToken = kSocketToken + 1;

class InterruptWatch {
  public:
    InterruptWatch(net::Poller& poller, const net::Interrupt* interrupt) : poller_(poller) {
        if (interrupt != nullptr && interrupt->fd >= 0 &&
            poller.add(interrupt->fd, kInterruptToken, net::Interest{true, false})) {
            // Set after a successful add, so the destructor removes just what was registered.
            fd_ = interrupt->fd;
        }
    }
    ~InterruptWatch() {
        if (fd_ >= 0) (void)poller_.remove(fd_);
    }
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

  private:
    net::Poller& poller_;
    int fd_ = -1;
};

}  // namespace

Result<ReadyBytes> run_handshake(const net::Socket& socket, net::Poller& poller,
                                 std::span<const std::byte> login, Clock::time_point deadline,
                                 const net::Interrupt* interrupt) {
    // Its destructor takes the interrupt out of the poller on every way out of this function,
    // before the caller can move the poller on.
    const InterruptWatch watch(poller, interrupt);
    ReadyBytes ready{};
    std::size_t sent = 0;
    std::size_t got = 0;
    bool writable = true;
    std::vector<net::PollEvent> events;
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) return fail("TradingReady deadline");

        // send_some may take part of the login: if 60 of 100 bytes go out, the next call starts at
        // byte 60. A result of 0 means the socket takes no more for now, and sending resumes after
        // the poll.
        while (sent < login.size()) {
            auto n = net::send_some(socket.fd(), login.subspan(sent));
            if (!n) return std::unexpected(n.error());
            if (*n == 0) {
                writable = false;
                break;
            }
            sent += *n;
            if (sent == login.size()) {
                // The I/O thread is started with reading recorded as the current interest, so the
                // poller must agree before this function succeeds.
                if (auto r = poller.modify(socket.fd(), kSocketToken, net::Interest{true, false});
                    !r) {
                    return std::unexpected(r.error());
                }
            }
        }

        // Exactly the answer: what follows it belongs to the I/O thread.
        while (got < ready.size()) {
            auto r = net::recv_some(socket, std::span(ready).subspan(got), net::Wait::Never);
            if (!r) return std::unexpected(r.error());
            if (r->end()) return fail("TradingReady EOF");
            if (r->nothing()) break;
            got += r->count;
        }
        // An answer that is complete before the whole login is out does not end the handshake;
        // both must be finished.
        if (got == ready.size() && sent == login.size()) return ready;

        // Rounding up keeps the last wait from becoming zero: 0.3 ms left gives 1 ms, where
        // truncation would spin until the deadline.
        auto timeout = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (sent < login.size() && writable) timeout = std::chrono::milliseconds(0);
        if (auto r = poller.wait(events, timeout); !r) return std::unexpected(r.error());
        for (const auto& ev : events) {
            // This token is registered only for a non-null interrupt, so it can be dereferenced
            // here. The event alone does not end the handshake; abandon() decides.
            if (ev.token == kInterruptToken && interrupt->abandon()) {
                return fail(std::string(net::kAbandoned));
            }
            if (ev.token != kSocketToken) continue;
            if (ev.error) return fail("trading readiness error");
            writable = writable || ev.writable;
        }
    }
}

Result<TradingConnection> open_trading_connection(const RuntimeSession& session,
                                                  std::uint64_t asset_id,
                                                  const net::Interrupt* interrupt) {
    const auto& books = session.runtime.books;
    const auto book = std::find_if(books.begin(), books.end(),
                                   [&](const BookEndpoints& b) { return b.book_id == asset_id; });
    if (book == books.end()) return fail("book is not advertised by this session's runtime");

    auto id = process_connection_ids().take();
    if (!id) return std::unexpected(id.error());
    // The bound is inclusive: a grant that expires at 1000 is refused when the clock reads 1000.
    if (wall_clock_ns() >= session.expires_at_unix_ns) return fail("runtime grant expired");

    auto addr = net::resolve(net::strip_tcp_prefix(book->ingress));
    if (!addr) return fail("Invalid trading endpoint: " + book->ingress, addr.error().to_string());

    auto socket = net::connect(*addr, kConnectTimeout, interrupt);
    if (!socket) return std::unexpected(socket.error());
    if (auto r = net::set_nodelay(*socket); !r) return std::unexpected(r.error());
    if (auto r = set_nonblocking(*socket); !r) return std::unexpected(r.error());
    auto poller = net::Poller::create();
    if (!poller) return std::unexpected(poller.error());
    if (auto r = poller->add(socket->fd(), kSocketToken, net::Interest{true, true}); !r) {
        return std::unexpected(r.error());
    }

    const ConnectionScope scope{session.runtime.target.runtime_id,
                                session.runtime.target.boot_epoch, asset_id, session.user_id, *id};
    const LoginBytes login = encode_login(scope, session.token);
    // The deadline starts after the connect, so each of the two steps has its own five seconds.
    auto ready =
        run_handshake(*socket, *poller, login, Clock::now() + kHandshakeTimeout, interrupt);
    if (!ready) return std::unexpected(ready.error());
    if (auto r = check_ready(*ready, scope); !r) return std::unexpected(r.error());

    auto impl = std::make_unique<TradingConnection::Impl>();
    impl->shared = std::make_shared<ConnectionShared>(scope);
    // Taken while the poller is still here; it is moved into the I/O thread below.
    impl->waker = poller->waker();
    auto [commands_tx, commands_rx] = chan::bounded<CommandBytes>(kCommandQueueCapacity);
    auto [senders, receivers] = make_result_queues();
    impl->commands = std::move(commands_tx);
    impl->results = std::move(receivers);

    IoParts parts{std::move(*socket), std::move(*poller),     net::Interest{true, false},
                  impl->shared,       std::move(commands_rx), std::move(senders)};
    try {
        // The lambda is mutable because it moves the parts out of its capture and on into the
        // loop.
        impl->io = std::thread([parts = std::move(parts)]() mutable {
            ::pthread_setname_np(::pthread_self(), "trading-io");
            run_trading_io(std::move(parts));
        });
    } catch (const std::system_error& e) {
        // A std::thread that fails to start throws and leaves io not joinable, so ~Impl can run on
        // return without a join.
        impl->shared->gate.stop(std::nullopt);
        return fail("failed to start the trading I/O thread", e.what());
    }
    return TradingConnection(std::move(impl));
}

}  // namespace zx::api::trading
