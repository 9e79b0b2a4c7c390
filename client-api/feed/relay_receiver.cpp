#include "client-api/feed/relay_receiver.hpp"

#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "client-api/feed/header.hpp"
#include "client-api/feed/relay_frame.hpp"
#include "client-api/log/logger.hpp"
#include "client-api/net/frame_reader.hpp"
#include "client-api/net/recv_some.hpp"
#include "client-api/wire/bytes.hpp"

namespace zx::api {
namespace {

constexpr std::string_view kTarget = "zentrivox_client::market";
using Clock = std::chrono::steady_clock;

// Each receive may take as much as the largest frame with its prefix, so a burst of frames
// costs one system call per 64 KiB, as a plain read loop's would; a block holds two of those.
constexpr std::size_t kReceiveSize = 4 + kMaxRelayFrame;
constexpr std::size_t kBlockSize = 2 * kReceiveSize;
// Receive blocks that queued records may keep alive before records are copied out of them
// instead: a consumer far behind on a sparse stream then pins its records, not 128 KiB each.
constexpr std::size_t kMaxLiveBlocks = 32;
// How long before a held frame the receiver reads what waited for it.
constexpr auto kFrameLead = std::chrono::milliseconds(2);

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

// Records framed from the bytes of one receive, by kind. They point into the reader's block
// and are offered to their queues together, each queue's share under one lock, before the
// reader takes its next receive.
class PendingRecords {
  public:
    PendingRecords(const RelayQueues& queues, const net::BlockPool& pool)
        : q_(queues), pool_(pool) {
        for (auto& list : lists_)
            list.reserve(kBlockSize / (4 + kFeedHeaderSize + wire::size_of<TradePrint>));
    }

    void add(const Routed& routed) {
        if (!routed.dropped()) lists_[routed.at].push_back(routed.record.data());
    }

    // Queues what was framed; returns how many records were queued. Waking the consumer is
    // the caller's: once per receive at most, not per record.
    std::size_t offer(net::ByteBlock& block) {
        return pool_.in_use() > kMaxLiveBlocks ? offer_copies() : send_all(block);
    }

  private:
    std::size_t send_all(net::ByteBlock& block) {
        std::size_t queued = 0;
        RelayRecords::for_each([&]<class T>(std::type_identity<T>) {
            auto& list = lists_[RelayRecords::index_of<T>];
            if (list.empty()) return;
            queued += q_.of<T>().offer(block, list);
            list.clear();
        });
        return queued;
    }

    // The records alone, packed into a block of their own.
    std::size_t offer_copies() {
        std::size_t total = 0;
        for (std::size_t i = 0; i < lists_.size(); ++i)
            total += lists_[i].size() * RelayRecords::sizes[i];
        if (total == 0) return 0;
        net::ByteBlock* copy = net::ByteBlock::create(total);
        std::byte* at = copy->data();
        for (std::size_t i = 0; i < lists_.size(); ++i) {
            for (auto& p : lists_[i]) {
                std::memcpy(at, p, RelayRecords::sizes[i]);
                p = at;
                at += RelayRecords::sizes[i];
            }
        }
        const std::size_t queued = send_all(*copy);
        copy->release();
        return queued;
    }

    const RelayQueues& q_;
    const net::BlockPool& pool_;
    std::array<std::vector<const std::byte*>, RelayRecords::count> lists_;
};

enum class StreamEnd { Stopped, Reconnect, PauseThenReconnect };

// While a frame is held back, what comes before it is drawn with it: the bytes wait in the
// kernel until just before the frame, and a busy feed is read once a frame rather than once
// a message. The lead covers the way from here to the screen (market thread, aggregator).
void wait_for_frame(const MarketStore& store, const RelayTiming& timing) {
    if (!store.frame_hold) return;
    const auto at = store.frame_hold->read_at(kFrameLead);
    if (!at) return;
    const auto now = Clock::now();
    if (*at > now) std::this_thread::sleep_until(std::min(*at, now + timing.receive_timeout));
}

// Whether the next frame is still more than the lead away. Records queued now cannot be shown
// before it (the frame that was due has read the dashboard), so the market thread is woken for
// them at the lead, with what the kernel kept meanwhile, rather than once more on its own.
bool before_lead(const MarketStore& store) {
    if (!store.frame_hold) return false;
    const auto at = store.frame_hold->read_at(kFrameLead);
    return at && *at > Clock::now();
}

StreamEnd stream(const net::Socket& sock, MarketStore& store, const std::atomic<bool>& running,
                 const RelayQueues& queues, const RelayTiming& timing) {
    auto pool = std::make_shared<net::BlockPool>(kBlockSize, kMaxLiveBlocks);
    net::FrameReader reader({.capacity = kBlockSize,
                             .min_room = kReceiveSize,
                             .deadline = timing.partial_deadline,
                             .deadline_from = net::DeadlineFrom::EachPart,
                             .pool = pool});
    PendingRecords pending(queues, *pool);
    bool unannounced = false;  // records queued whose wake-up waits for the lead
    const auto announce = [&] {
        if (std::exchange(unannounced, false)) store.changed.notify();
    };
    // A stream error while the length, or else the message, was being read.
    const auto broken = [&](const Error& e) {
        if (reader.expected()) {
            log::warn(kTarget, "market-tcp: read frame error error={}", e.to_string());
        } else {
            log::warn(kTarget, "market-tcp: read length error error={}", e.to_string());
        }
        store.set_connected(false);
        return StreamEnd::PauseThenReconnect;
    };
    for (;;) {
        for (;;) {
            auto frame = reader.next(RelayFraming{});
            if (!frame) {
                if (pending.offer(reader.block()) > 0) unannounced = true;
                announce();
                log::warn(kTarget, "market-tcp: invalid frame length, disconnecting frame_len={}",
                          wire::load<std::uint32_t>(reader.pending().data(), 0));
                store.set_connected(false);
                return StreamEnd::Reconnect;
            }
            if (!*frame) break;
            queues.record(rec::Source::RelayFrame, **frame);
            pending.add(route_relay_message(**frame));
        }
        if (pending.offer(reader.block()) > 0) unannounced = true;
        if (unannounced && !before_lead(store)) announce();

        if (reader.late(Clock::now())) {
            announce();
            return broken(Error("partial public frame deadline"));
        }
        if (!running.load(std::memory_order_acquire)) return StreamEnd::Stopped;
        wait_for_frame(store, timing);
        announce();
        auto got = net::recv_some(sock, reader.space());
        if (!got) return broken(got.error());
        if (got->end()) return broken(Error("public stream EOF"));
        if (got->bytes()) reader.commit(got->count, Clock::now());
    }
}

}  // namespace

std::pair<RelayQueues, RelayQueueEnds> make_relay_queues(std::size_t capacity) {
    std::pair<RelayQueues, RelayQueueEnds> ends;
    RelayRecords::for_each([&]<class T>(std::type_identity<T>) {
        auto [tx, rx] = record_queue<T>(capacity);
        std::get<RecordSender<T>>(ends.first.queues) = std::move(tx);
        ends.second.of<T>() = std::move(rx);
    });
    return ends;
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
