// Server probes at start-up against long lists of servers that do not answer: a list of any
// length costs the same few threads, every server gets its answer, and a login screen that
// goes away leaves no probe behind.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "client-api/net/probe.hpp"
#include "client-tui/startup/initial_app.hpp"
#include "tests/fault/harness.hpp"

namespace zx::fault {
namespace {

// This process's threads named as the probe pool names its own.
std::size_t probe_threads() {
    std::size_t n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "tui-probe") ++n;
    }
    return n;
}

// Watches the probe threads from its own thread until told to stop: the most seen at once.
class ThreadPeak {
  public:
    ThreadPeak()
        : watcher_([this] {
              while (!done_.load()) {
                  peak_.store(std::max(peak_.load(), probe_threads()));
                  std::this_thread::sleep_for(1ms);
              }
          }) {}
    ~ThreadPeak() { stop(); }
    std::size_t stop() {
        done_.store(true);
        if (watcher_.joinable()) watcher_.join();
        return peak_.load();
    }

  private:
    std::atomic<bool> done_{false};
    std::atomic<std::size_t> peak_{0};
    std::thread watcher_;
};

// Thousands of servers on closed ports (each refuses at once), probed the way the client does
// at start-up: a handful of threads, an answer for every server, in about list order.
TEST(ProbeFaults, ThousandsOfClosedPortsTakeAFixedPoolAndAllAnswer) {
    ASSERT_EQ(probe_threads(), 0u);
    const std::vector<std::string> closed = {closed_endpoint(), closed_endpoint(),
                                             closed_endpoint()};
    constexpr std::size_t kServers = 3000;
    std::vector<tui::ServerEntry> servers;
    for (std::size_t i = 0; i < kServers; ++i)
        servers.push_back({fmt::format("S{}", i), "", closed[i % closed.size()], {}, {}});

    ThreadPeak peak;
    auto probes = tui::start_probes(servers);
    ASSERT_TRUE(probes) << probes.error().to_string();
    std::vector<int> answered(kServers, 0);
    std::size_t received = 0;
    std::size_t out_of_turn = 0;
    const auto deadline = Clock::now() + 60s;
    for (;;) {
        auto [r, err] = probes->recv_until(deadline);
        if (!r) {
            EXPECT_EQ(err, chan::RecvError::Disconnected) << "the pool never finished";
            break;
        }
        ASSERT_LT(r->index, kServers);
        EXPECT_FALSE(r->reachable);
        ++answered[r->index];
        // Taken in list order: an answer can be overtaken only by those probed beside it.
        if (r->index >= received + api::kProbeThreads) ++out_of_turn;
        ++received;
    }
    const std::size_t most = peak.stop();
    EXPECT_EQ(received, kServers);
    EXPECT_EQ(std::count(answered.begin(), answered.end(), 1), static_cast<long>(kServers));
    EXPECT_EQ(out_of_turn, 0u);
    EXPECT_GE(most, 1u);
    EXPECT_LE(most, api::kProbeThreads);
    EXPECT_TRUE(eventually([] { return probe_threads() == 0; }, 5s));
}

// Servers that never answer (a black hole, a name lookup that hangs) hold every pool thread.
// 17,000 of them cost the same threads as three, and when the login screen goes away (the
// receiver dropped) nothing waits for them: the pool takes no further server and its threads
// end as soon as their probes give up.
TEST(ProbeFaults, BlackHolesHoldOnlyThePoolAndDroppingTheScreenEndsIt) {
    ASSERT_EQ(probe_threads(), 0u);
    struct Gate {
        std::mutex mu;
        std::condition_variable cv;
        bool open = false;
        int inside = 0;
        int calls = 0;
    };
    auto gate = std::make_shared<Gate>();
    const auto black_hole = [gate](std::string_view) {
        std::unique_lock lock(gate->mu);
        ++gate->calls;
        ++gate->inside;
        gate->cv.wait(lock, [&] { return gate->open; });
        --gate->inside;
        return false;
    };
    const auto inside = [gate] {
        std::lock_guard lock(gate->mu);
        return gate->inside;
    };

    for (const std::size_t servers : {std::size_t{3}, std::size_t{17000}}) {
        SCOPED_TRACE(servers);
        {
            std::lock_guard lock(gate->mu);
            gate->open = false;
            gate->calls = 0;
        }
        auto [tx, rx] = chan::bounded<api::ProbeResult>(servers);
        ASSERT_TRUE(api::start_probe_pool(std::vector<std::string>(servers, "10.255.255.1:11001"),
                                          std::move(tx), api::kProbeThreads, black_hole));
        const auto expected = static_cast<int>(std::min(servers, api::kProbeThreads));
        ASSERT_TRUE(eventually([&] { return inside() == expected; }, 5s));
        EXPECT_EQ(probe_threads(), static_cast<std::size_t>(expected));

        // The screen goes: dropping the receiver does not wait for the probes under way.
        rx.reset();
        {
            std::lock_guard lock(gate->mu);
            gate->open = true;
        }
        gate->cv.notify_all();
        EXPECT_TRUE(eventually([] { return probe_threads() == 0; }, 5s));
        std::lock_guard lock(gate->mu);
        EXPECT_EQ(gate->calls, expected) << "servers probed after the screen was gone";
    }
}

}  // namespace
}  // namespace zx::fault
