/*
 * Opens one TCP stream, sends the login and hands the socket to a detached thread that feeds the
 * record queues. The client object and that thread co-own a Shared block, so the socket and the
 * end reason outlive whichever goes first. Destroying or overwriting a client sets the closing
 * flag and then shuts the socket down, without waiting for the thread. The thread then publishes
 * its reason, drops the senders and wakes the consumer, in that order.
 */
#include "client-api/observer/obs_client.hpp"

#include <pthread.h>

#include <array>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-api/net/tcp.hpp"
#include "client-api/observer/obs_protocol.hpp"
#include "client-api/observer/obs_reader.hpp"
#include "common/fatal.hpp"

namespace zx::api {

struct ObsClient::Shared {
    net::Socket socket;
    // Held by the reader for the whole of one message.
    std::mutex socket_mu;
    // Set before the socket is shut down, so a reader that ends because of the shutdown finds it
    // true.
    std::atomic<bool> closing{false};
    mutable std::mutex end_mu;
    std::optional<std::string> end_reason;
};

namespace {

void run_reader(std::shared_ptr<ObsClient::Shared> s, ObserverQueues q) {
    // The system keeps at most 15 characters of a thread name and refuses a longer one.
    pthread_setname_np(pthread_self(), "obs-client-read");
    std::string reason;
    // An exception that left the thread function would terminate the whole process.
    try {
        reason = read_observer_stream(s->socket, s->socket_mu, q);
    } catch (const std::exception& e) {
        // Reported like any other end of the stream, which the observer thread logs.
        reason = fmt::format("reader ended by an exception: {}", e.what());
    }
    // A shutdown of our own reaches the reader as an end of stream or a receive error, so the flag
    // overrides whatever reason was found.
    if (s->closing.load(std::memory_order_acquire)) reason = "closed by the client";
    {
        std::lock_guard lk(s->end_mu);
        s->end_reason = std::move(reason);
    }
    // The queues disconnect only after the reason is readable.
    const auto queued = std::move(q.queued);
    // Destroys the senders. The wakeup was moved out first because the consumer must be notified
    // after the disconnect; woken earlier, it could find the queues still open and go back to
    // sleep.
    q = ObserverQueues{};
    if (queued) queued->notify();
}

}  // namespace

ObsClient::ObsClient(std::shared_ptr<Shared> shared, std::shared_ptr<Wakeup> arrivals,
                     Queues queues)
    : shared_(std::move(shared)), arrivals_(std::move(arrivals)), queues_(std::move(queues)) {}

ObsClient::ObsClient(ObsClient&&) noexcept = default;

// Ends the current stream before taking over the other one. The old reader keeps its own reference
// to the old Shared and finishes by itself; without the self check, a self-assignment would close
// a live stream.
ObsClient& ObsClient::operator=(ObsClient&& other) noexcept {
    if (this != &other) {
        if (shared_) {
            shared_->closing.store(true, std::memory_order_release);
            shared_->socket.shutdown();
        }
        shared_ = std::move(other.shared_);
        arrivals_ = std::move(other.arrivals_);
        queues_ = std::move(other.queues_);
    }
    return *this;
}

ObsClient::~ObsClient() {
    // A moved-from client owns no stream.
    if (!shared_) return;
    shared_->closing.store(true, std::memory_order_release);
    shared_->socket.shutdown();
}

std::optional<std::string> ObsClient::end_reason() const {
    if (!shared_) return std::string("not connected");
    std::lock_guard lk(shared_->end_mu);
    return shared_->end_reason;
}

Result<ObsClient> ObsClient::connect(std::string_view endpoint, const Bytes16& token,
                                     std::uint64_t user_id, const ObsClientOptions& options) {
    const auto addr = net::resolve(net::strip_tcp_prefix(endpoint));
    if (!addr) {
        return fail(fmt::format("Invalid {} endpoint: {}", "ObsBus", endpoint),
                    addr.error().to_string());
    }
    auto sock = net::connect(*addr, options.connect_timeout);
    if (!sock) {
        return std::unexpected(
            sock.error().context(fmt::format("ObsClient: failed to connect to {}", endpoint)));
    }
    if (auto r = net::set_timeouts(*sock, options.read_timeout, options.read_timeout); !r) {
        return std::unexpected(r.error().context("ObsClient: set_read_timeout failed"));
    }
    const ObserverLoginBytes login =
        encode_observer_login({token, user_id, login_timestamp(std::chrono::system_clock::now())});
    // No answer is read here: success means only that the login bytes were written, and a service
    // that then hangs up shows later through end_reason().
    if (auto r = net::write_all(*sock, login, net::deadline_in(options.read_timeout)); !r) {
        return std::unexpected(r.error().context("ObsClient: login send failed"));
    }

    auto shared = std::make_shared<Shared>();
    shared->socket = std::move(*sock);
    auto arrivals = std::make_shared<Wakeup>();
    auto [senders, receivers] = observer_queues(options.queue_capacity);
    try {
        // The thread gets its own references to shared and arrivals, since nothing joins it and it
        // may outlive the returned client.
        std::thread(run_reader, shared,
                    ObserverQueues{std::move(senders), arrivals, options.record})
            .detach();
    } catch (const std::system_error&) {
        fatal_exit("ObsClient: failed to spawn reader thread");
    }
    return ObsClient(std::move(shared), std::move(arrivals), std::move(receivers));
}

}  // namespace zx::api
