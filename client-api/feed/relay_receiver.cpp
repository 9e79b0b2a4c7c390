#include "client-api/feed/relay_receiver.hpp"

#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "client-api/feed/bytes.hpp"
#include "client-api/feed/header.hpp"
#include "client-api/feed/relay_frame.hpp"
#include "client-api/log/logger.hpp"

namespace zx::api {
namespace {

constexpr std::string_view kTarget = "zentrivox_client::market";
using Clock = std::chrono::steady_clock;

enum class ReadStatus { Done, Stopped };

// Reads the relay stream through one reused 64 KiB buffer. Each receive takes whatever the
// socket holds, so a burst of small frames costs one system call rather than two per frame.
class StreamReader {
  public:
    static constexpr std::size_t kCapacity = kMaxRelayFrame;

    StreamReader(int fd, const std::atomic<bool>& running, std::chrono::milliseconds deadline)
        : buf_(new std::byte[kCapacity]), fd_(fd), running_(running), deadline_(deadline) {}

    // Makes the next n bytes (n <= 64 KiB) available to take(). Spans taken earlier stay
    // valid until `before_receive` has run; it runs before the buffer is reused.
    template <class BeforeReceive>
    Result<ReadStatus> fill(std::size_t n, BeforeReceive&& before_receive) {
        if (buffered() >= n) return ReadStatus::Done;
        before_receive();
        std::optional<Clock::time_point> started;
        if (buffered() > 0) started = Clock::now();
        make_room();
        for (;;) {
            if (started && Clock::now() - *started >= deadline_) {
                return fail("partial public frame deadline");
            }
            if (!running_.load(std::memory_order_acquire)) return ReadStatus::Stopped;
            ssize_t got = ::recv(fd_, buf_.get() + end_, kCapacity - end_, 0);
            if (got > 0) {
                end_ += static_cast<std::size_t>(got);
                if (buffered() >= n) return ReadStatus::Done;
                if (!started) started = Clock::now();
                continue;
            }
            if (got == 0) return fail("public stream EOF");
            const int err = errno;
            if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR) continue;
            if (err == ESHUTDOWN || err == ENOTCONN || err == EPIPE) {
                return fail("public stream EOF");
            }
            return fail(net::system_error_text(err));
        }
    }

    std::span<const std::byte> take(std::size_t n) {
        std::span<const std::byte> out(buf_.get() + begin_, n);
        begin_ += n;
        return out;
    }

  private:
    std::size_t buffered() const { return end_ - begin_; }

    // Moves the pending bytes (at most one partial frame) to the front, so that the frame
    // fits and each receive can take nearly the whole buffer.
    void make_room() {
        if (begin_ == 0) return;
        const std::size_t pending = buffered();
        if (pending > 0) std::memmove(buf_.get(), buf_.get() + begin_, pending);
        begin_ = 0;
        end_ = pending;
    }

    std::unique_ptr<std::byte[]> buf_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    int fd_;
    const std::atomic<bool>& running_;
    std::chrono::milliseconds deadline_;
};

std::string address_text(const net::Address& a) {
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&a.storage), a.length, host, sizeof host,
                      port, sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return "?";
    }
    if (a.storage.ss_family == AF_INET6) return fmt::format("[{}]:{}", host, port);
    return fmt::format("{}:{}", host, port);
}

// Sleeps for `pause`, waking early when the flag is cleared.
void pause_while_running(std::chrono::milliseconds pause, const std::atomic<bool>& running) {
    constexpr auto kSlice = std::chrono::milliseconds(50);
    const auto until = Clock::now() + pause;
    while (running.load(std::memory_order_acquire)) {
        const auto now = Clock::now();
        if (now >= until) return;
        std::this_thread::sleep_for(std::min<Clock::duration>(kSlice, until - now));
    }
}

// Records framed from the bytes of one receive, by kind. They point into the receive buffer
// and are offered to their queues together, each queue's share under one lock, before the
// buffer is reused.
class PendingRecords {
  public:
    PendingRecords(const RelayQueues& queues, Wakeup& queued) : q_(queues), queued_(queued) {
        for (auto& list : lists_)
            list.reserve(StreamReader::kCapacity / (4 + kFeedHeaderSize + kTradePrintSize));
    }

    void add(const Routed& routed) {
        if (routed.route == Route::Drop) return;
        lists_[static_cast<std::size_t>(routed.route) - 1].push_back(routed.record.data());
    }

    // One wake-up per receive, not per record: the consumer drains whatever is there.
    void offer() {
        const std::size_t queued = send(q_.snapshots, Route::BookSnapshot) +
                                   send(q_.fills, Route::FillReport) +
                                   send(q_.trades, Route::TradePrint) +
                                   send(q_.portfolios, Route::PortfolioUpdate);
        if (queued > 0) queued_.notify();
    }

  private:
    template <class T>
    std::size_t send(const RecordSender<T>& queue, Route route) {
        auto& list = lists_[static_cast<std::size_t>(route) - 1];
        if (list.empty()) return 0;
        const std::size_t queued = queue.offer(list);
        list.clear();
        return queued;
    }

    const RelayQueues& q_;
    Wakeup& queued_;
    std::array<std::vector<const std::byte*>, 4> lists_;
};

enum class StreamEnd { Stopped, Reconnect, PauseThenReconnect };

StreamEnd stream(const net::Socket& sock, MarketStore& store, const std::atomic<bool>& running,
                 const RelayQueues& queues, const RelayTiming& timing) {
    StreamReader reader(sock.fd(), running, timing.partial_deadline);
    PendingRecords pending(queues, store.changed);
    const auto before_receive = [&pending] { pending.offer(); };
    for (;;) {
        auto got = reader.fill(4, before_receive);
        if (!got) {
            log::warn(kTarget, "market-tcp: read length error error={}", got.error().to_string());
            store.set_connected(false);
            return StreamEnd::PauseThenReconnect;
        }
        if (*got == ReadStatus::Stopped) return StreamEnd::Stopped;
        const std::uint32_t frame_len = wire::load<std::uint32_t>(reader.take(4).data(), 0);
        if (!valid_frame_len(frame_len)) {
            pending.offer();
            log::warn(kTarget, "market-tcp: invalid frame length, disconnecting frame_len={}",
                      frame_len);
            store.set_connected(false);
            return StreamEnd::Reconnect;
        }
        got = reader.fill(frame_len, before_receive);
        if (!got) {
            log::warn(kTarget, "market-tcp: read frame error error={}", got.error().to_string());
            store.set_connected(false);
            return StreamEnd::PauseThenReconnect;
        }
        if (*got == ReadStatus::Stopped) return StreamEnd::Stopped;
        pending.add(route_relay_message(reader.take(frame_len)));
    }
}

}  // namespace

std::pair<RelayQueues, RelayQueueEnds> make_relay_queues(std::size_t capacity) {
    auto [s_tx, s_rx] = record_queue<BookSnapshotBytes>(capacity);
    auto [f_tx, f_rx] = record_queue<FillReportBytes>(capacity);
    auto [t_tx, t_rx] = record_queue<TradePrintBytes>(capacity);
    auto [p_tx, p_rx] = record_queue<PortfolioUpdateBytes>(capacity);
    return {RelayQueues{std::move(s_tx), std::move(f_tx), std::move(t_tx), std::move(p_tx)},
            RelayQueueEnds{std::move(s_rx), std::move(f_rx), std::move(t_rx), std::move(p_rx)}};
}

void run_relay_receiver(const net::Address& relay, MarketStore& store,
                        const std::atomic<bool>& running, RelayQueues queues,
                        const RelayTiming& timing) {
    while (running.load(std::memory_order_acquire)) {
        auto sock = net::connect(relay, timing.connect_timeout);
        if (!sock) {
            log::error(kTarget, "market-tcp: failed to connect addr={} error={}",
                       address_text(relay), sock.error().to_string());
            store.set_connected(false);
            pause_while_running(timing.retry_pause, running);
            continue;
        }
        (void)net::set_nodelay(*sock);
        (void)net::set_timeouts(*sock, timing.receive_timeout, timing.receive_timeout);
        store.set_connected(true);
        const auto end = stream(*sock, store, running, queues, timing);
        if (end == StreamEnd::Stopped) break;
        if (end == StreamEnd::PauseThenReconnect) pause_while_running(timing.retry_pause, running);
    }
    store.set_connected(false);
}

Result<std::thread> start_relay_receiver(net::Address relay, std::shared_ptr<MarketStore> store,
                                         std::shared_ptr<std::atomic<bool>> running,
                                         RelayQueues queues, RelayTiming timing) {
    try {
        return std::thread([relay, store = std::move(store), running = std::move(running),
                            queues = std::move(queues), timing]() mutable {
            pthread_setname_np(pthread_self(), "market-tcp");
            try {
                run_relay_receiver(relay, *store, *running, std::move(queues), timing);
            } catch (const std::exception& e) {
                // The link then shows as down, and the market thread replaces the receiver.
                log::error(kTarget, "market-tcp ended by an exception: {}", e.what());
                store->set_connected(false);
            }
        });
    } catch (const std::system_error&) {
        return fail("Failed to spawn market TCP receiver thread");
    }
}

}  // namespace zx::api
