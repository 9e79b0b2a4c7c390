// Relay receiver throughput: a loopback sender streams kind-200 frames as fast as it can
// (batched writes) while a consumer drains the snapshot queue. The same byte stream read
// by a plain loop (read(2) into 64 KiB, discarded) is measured in the same run as the floor.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "client-api/feed/encode.hpp"
#include "client-api/feed/relay_receiver.hpp"
#include "client-api/net/tcp.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zx::api::BookSnapshot;

constexpr std::size_t kFramesPerBlock = 1024;  // one write(2) per block (~530 KiB)

std::vector<std::byte> frame_block() {
    std::vector<std::byte> out;
    for (std::size_t i = 0; i < kFramesPerBlock; ++i) {
        BookSnapshot s;
        s.asset_id = i % 8;
        for (std::uint64_t l = 0; l < 10; ++l) {
            s.bids[l] = {1'000'000 - l * 100, 10 + l};
            s.asks[l] = {1'000'100 + l * 100, 10 + l};
        }
        zx::api::append_frame(out, s);
    }
    return out;
}

double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Accepts one connection, writes `blocks` copies of the block, then closes it. The clock of
// a run starts when the connection is accepted.
class Sender {
  public:
    Sender(const std::vector<std::byte>& block, std::size_t blocks)
        : listener_(*zx::net::listen_loopback(0)) {
        port_ = zx::net::local_port(listener_);
        thread_ = std::thread([this, &block, blocks] {
            auto conn = zx::net::accept(listener_);
            if (!conn) return;
            started_ = Clock::now();
            for (std::size_t b = 0; b < blocks; ++b) {
                std::size_t done = 0;
                while (done < block.size()) {
                    ssize_t n = ::write(conn->fd(), block.data() + done, block.size() - done);
                    if (n <= 0) return;
                    done += static_cast<std::size_t>(n);
                }
            }
            cpu_ = thread_cpu_seconds();
        });
    }
    zx::net::Address address() const {
        return *zx::net::resolve("127.0.0.1:" + std::to_string(port_));
    }
    // Joins the sender; the instant its connection was accepted.
    Clock::time_point started() {
        if (thread_.joinable()) thread_.join();
        return started_;
    }
    double cpu_seconds() {
        if (thread_.joinable()) thread_.join();
        return cpu_;
    }
    ~Sender() {
        if (thread_.joinable()) thread_.join();
    }

  private:
    zx::net::Socket listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    Clock::time_point started_{};
    double cpu_ = 0;
};

struct Run {
    double seconds = 0;
    double cpu_seconds = 0;  // of the reading thread
    double consumer_cpu_seconds = 0;
    double sender_cpu_seconds = 0;
    std::uint64_t consumed = 0;
};

Run plain_reader(const std::vector<std::byte>& block, std::size_t blocks) {
    Sender sender(block, blocks);
    auto sock = zx::net::connect(sender.address(), 1s);
    std::vector<std::byte> buf(64 * 1024);
    const double cpu0 = thread_cpu_seconds();
    for (;;) {
        ssize_t n = ::read(sock->fd(), buf.data(), buf.size());
        if (n <= 0) break;
        benchmark::DoNotOptimize(buf.data());
    }
    const auto end = Clock::now();
    const double cpu = thread_cpu_seconds() - cpu0;
    return {std::chrono::duration<double>(end - sender.started()).count(), cpu, 0,
            sender.cpu_seconds(), 0};
}

Run relay_receiver(const std::vector<std::byte>& block, std::size_t blocks) {
    Sender sender(block, blocks);
    zx::api::MarketStore store;
    std::atomic<bool> running{true};
    auto [queues, ends] = zx::api::make_relay_queues();

    std::atomic<bool> consuming{true};
    std::uint64_t consumed = 0;
    double consumer_cpu = 0;
    // Drains as the market thread does: up to 256 records per pass decoded in place, and
    // when a pass finds fewer, a sleep until the receiver raises the store's wake-up.
    std::thread consumer([&] {
        while (consuming.load(std::memory_order_relaxed)) {
            const auto seen = store.changed.epoch();
            const std::size_t n =
                ends.of<zx::api::BookSnapshot>().drain(256, [](zx::api::BookSnapshotView v) {
                    // The market thread's first step with each record.
                    benchmark::DoNotOptimize(v.decode());
                });
            consumed += n;
            if (n < 256) (void)store.changed.wait_until(seen, Clock::now() + 10ms);
        }
        consumer_cpu = thread_cpu_seconds();
    });

    double cpu = 0;
    std::thread receiver([&, q = std::move(queues)]() mutable {
        zx::api::run_relay_receiver(sender.address(), store, running, std::move(q), {});
        cpu = thread_cpu_seconds();
    });
    // The receiver reports the link down the moment it reads the end of the stream.
    while (!store.connected.load())
        std::this_thread::sleep_for(50us);
    while (store.connected.load())
        std::this_thread::sleep_for(100us);
    const auto end = Clock::now();
    running.store(false);
    receiver.join();
    consuming.store(false);
    consumer.join();
    return {std::chrono::duration<double>(end - sender.started()).count(), cpu, consumer_cpu,
            sender.cpu_seconds(), consumed};
}

void BM_RelayReceiverVsPlainReader(benchmark::State& state) {
    const auto block = frame_block();
    const auto blocks = static_cast<std::size_t>(state.range(0));
    const double frames = static_cast<double>(blocks * kFramesPerBlock);
    Run plain;
    Run recv;
    for (auto _ : state) {
        const auto p = plain_reader(block, blocks);
        const auto r = relay_receiver(block, blocks);
        plain.seconds += p.seconds;
        plain.cpu_seconds += p.cpu_seconds;
        recv.seconds += r.seconds;
        recv.cpu_seconds += r.cpu_seconds;
        recv.consumed += r.consumed;
        recv.consumer_cpu_seconds += r.consumer_cpu_seconds;
        plain.sender_cpu_seconds += p.sender_cpu_seconds;
        recv.sender_cpu_seconds += r.sender_cpu_seconds;
        state.SetIterationTime(r.seconds);
    }
    const double total = frames * static_cast<double>(state.iterations());
    state.counters["receiver_fps"] = total / recv.seconds;
    state.counters["plain_fps"] = total / plain.seconds;
    state.counters["ratio"] = plain.seconds / recv.seconds;
    state.counters["receiver_cpu_ns"] = recv.cpu_seconds * 1e9 / total;  // per frame
    state.counters["plain_cpu_ns"] = plain.cpu_seconds * 1e9 / total;
    state.counters["consumer_cpu_ns"] = recv.consumer_cpu_seconds * 1e9 / total;
    state.counters["sender_cpu_ns"] =
        (plain.sender_cpu_seconds + recv.sender_cpu_seconds) * 1e9 / (2 * total);
    state.counters["consumed"] = static_cast<double>(recv.consumed) / total;
}
BENCHMARK(BM_RelayReceiverVsPlainReader)
    ->Arg(400)  // 409,600 frames, 215 MB per run
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
