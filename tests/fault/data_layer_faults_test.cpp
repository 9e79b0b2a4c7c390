// The whole data layer as login starts it, with every service misbehaving at once: each
// worker keeps running until the main thread lets go of the stop channel, then every one
// ends. The CPU figure of the same layer against closed ports is taken here too, when asked.

#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client-api/feed/encode.hpp"
#include "client-api/observer/obs_protocol.hpp"
#include "client-tui/app.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/data/hub.hpp"
#include "tests/fault/data_layer.hpp"
#include "tests/fault/harness.hpp"

namespace zx::fault {
namespace {

using Bytes = std::vector<std::byte>;

const char* const kWorkers[] = {"tui-aggregator", "tui-market", "tui-obs", "tui-cancel",
                                "tui-arena"};

TEST(DataLayerFaults, EveryServiceMisbehavesAtOnce) {
    // A relay that sends half a frame and resets, an observer that sends noise, an arena
    // service that answers "Unknown", an ingress that closes before the login.
    LoopbackServer relay([](Conn& c, int) {
        Bytes frame;
        api::append_frame(frame, api::BookSnapshot{});
        (void)c.send(std::span(frame).first(100));
        c.end(Ending::Reset);
    });
    LoopbackServer observer([](Conn& c, int) {
        Bytes login(api::kObserverLoginMessageSize);
        if (!c.read(login) || !c.send(Bytes(4000, std::byte{0x5C}))) return;
        hold_until_peer_closes(c.socket(), 60s);
    });
    LoopbackServer arena([](Conn& c, int) {
        std::byte len[4];
        if (!c.read(len)) return;
        Bytes body(net::get_u32_le(len));
        if (body.size() > 4096 || !c.read(body)) return;
        const std::string reply = R"({"status":"Unknown","data":"lost"})";
        Bytes out(4);
        net::put_u32_le(out.data(), static_cast<std::uint32_t>(reply.size()));
        for (char ch : reply)
            out.push_back(static_cast<std::byte>(ch));
        (void)c.send(out);
    });
    LoopbackServer ingress([](Conn& c, int) { c.end(Ending::Close); });

    tui::App app;
    const auto session =
        session_with(relay.endpoint(), observer.endpoint(), arena.endpoint(), ingress.endpoint());
    app.attach(
        tui::start_data_layer(session, tui::ServerEntry{"S", "h", "127.0.0.1:1", {}, {}}, "ann"),
        "ann");
    ASSERT_TRUE(app.hub && app.kill_tx && app.arena_tx);
    DashboardState& state = *app.hub;
    ASSERT_TRUE(app.kill_tx->send(tui::CancelRequest{kBook}));
    ASSERT_TRUE(app.arena_tx->send(5));

    EXPECT_TRUE(eventually([&] {
        return logged(state, "Cancel connection failed (asset 7): ") &&
               logged(state, "Destroy arena 5: Arena application unknown") &&
               logged(state, "Arena refresh: Arena application unknown") &&
               logged(state, "Obs connected: ") && relay.accepted() >= 2;
    })) << ::testing::PrintToString(event_log(state));
    const auto names = thread_names();
    for (const char* w : kWorkers)
        EXPECT_TRUE(names.contains(w)) << w << " still runs";
    EXPECT_TRUE(names.contains("market-tcp"));
    EXPECT_TRUE(names.contains("obs-client-read")) << "the observer's reader under its own name";

    const auto t0 = Clock::now();
    EXPECT_EQ(shut_down(app), 0u) << "every worker stops";
    EXPECT_LT(Clock::now() - t0, 5s) << "every worker ends soon after the stop";
    // The observer's reader is detached and ends shortly after its client is dropped.
    EXPECT_TRUE(eventually([] {
        const auto after = thread_names();
        return std::none_of(std::begin(kWorkers), std::end(kWorkers),
                            [&](const char* w) { return after.contains(w); }) &&
               !after.contains("market-tcp") && !after.contains("trading-io") &&
               !after.contains("obs-client-read");
    })) << ::testing::PrintToString(thread_names());
    EXPECT_EQ(observer.accepted(), 1);
    EXPECT_EQ(ingress.accepted(), 1) << "the failed open is not retried without a request";
}

// CPU time of each of this process's threads so far, in nanoseconds, by thread name.
std::map<std::string, double> cpu_by_thread() {
    std::map<std::string, double> out;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::ifstream sched(task.path() / "schedstat");
        std::string name;
        double ns = 0;
        if (std::getline(comm, name) && (sched >> ns)) out[name] += ns;
    }
    return out;
}

double process_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Not a unit test: a measurement the fault matrix script runs with ZX_FAULT_CPU_SECONDS set
// (ctest never sets it). Every worker the data hub starts runs against ports where nothing
// listens; the process may use at most 2% of one core meanwhile.
TEST(CpuWhileServersDown, Measure) {
    const char* env = std::getenv("ZX_FAULT_CPU_SECONDS");
    if (!env) GTEST_SKIP() << "a measurement; set ZX_FAULT_CPU_SECONDS to run it";
    const double seconds = std::max(1.0, std::atof(env));

    tui::App app;
    const auto session =
        session_with(closed_endpoint(), closed_endpoint(), closed_endpoint(), closed_endpoint());
    app.attach(
        tui::start_data_layer(session, tui::ServerEntry{"S", "h", "127.0.0.1:1", {}, {}}, "ann"),
        "ann");
    ASSERT_TRUE(app.kill_tx->send(tui::CancelRequest{kBook}));  // one failed open, then idle
    std::this_thread::sleep_for(500ms);                         // past the start-up work

    const auto threads0 = cpu_by_thread();
    const double cpu0 = process_cpu_seconds();
    const auto wall0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double cpu = process_cpu_seconds() - cpu0;
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    const double percent = 100.0 * cpu / wall;
    std::printf("CPU while servers are down: %.2f%% of one core (%.3f s CPU in %.1f s)\n", percent,
                cpu, wall);
    for (const auto& [name, ns] : cpu_by_thread()) {
        const auto before = threads0.find(name);
        const double used = ns - (before == threads0.end() ? 0.0 : before->second);
        std::printf("  %-16s %.3f%%\n", name.c_str(), 100.0 * used / 1e9 / wall);
    }
    shut_down(app);
    EXPECT_LT(percent, 2.0);
}

}  // namespace
}  // namespace zx::fault
