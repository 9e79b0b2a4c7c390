// Worker threads that fail: one that cannot be created ends the process with its message on the
// user's own screen; one that throws ends alone, says so, and leaves the others running; the
// aggregator, which everything goes through, ends the run with the error.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>

#include "client-tui/app.hpp"
#include "client-tui/data/hub.hpp"
#include "client-tui/data/worker.hpp"
#include "term/console.hpp"
#include "term/escape.hpp"
#include "term/test_backend.hpp"
#include "tests/fault/data_layer.hpp"
#include "tests/fault/harness.hpp"

namespace zx::fault {
namespace {

// Everything the child wrote to its terminal until it ended, and how it ended.
struct PtyRun {
    std::string output;
    int status = -1;
};

// Runs `body` in a child on a fresh pseudo-terminal (its stdin, stdout and stderr, as a user's
// terminal would be) with the terminal taken over, and threads refused from then on.
PtyRun run_without_threads(void (*body)()) {
    int master = -1;
    int slave = -1;
    winsize ws{24, 80, 0, 0};
    if (::openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(master);
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        for (int fd = 0; fd < 3; ++fd)
            ::dup2(slave, fd);
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        auto console = term::Console::open();
        if (!console) ::_exit(98);
        // The process limit does not bind root: run as nobody, who may have no thread at all.
        if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(97);
        const rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(96);
        body();
        ::_exit(0);
    }
    ::close(slave);
    PtyRun run;
    const auto until = Clock::now() + 20s;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0) run.output.append(buf, static_cast<std::size_t>(n));
            if (n <= 0) break;  // the child's end closed
            continue;
        }
        if (::waitpid(pid, &run.status, WNOHANG) == pid || Clock::now() > until) break;
    }
    if (run.status == -1 && ::waitpid(pid, &run.status, WNOHANG) != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &run.status, 0);
    }
    ::close(master);
    return run;
}

TEST(WorkerFaults, ThreadThatCannotBeCreated) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' runtimes need threads of their own";
#endif
    const PtyRun run = run_without_threads([] {
        tui::App app;
        app.attach(tui::start_data_layer(
                       session_with("127.0.0.1:1", "127.0.0.1:1", std::nullopt, "127.0.0.1:1"),
                       tui::ServerEntry{"S", "h", "127.0.0.1:1", {}, {}}, "ann"),
                   "ann");
    });
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 1) << ::testing::PrintToString(run.output);
    // The message comes after the terminal was handed back, where the user can read it.
    const auto left = run.output.rfind(term::esc::restore_all);
    const auto message = run.output.rfind("Failed to spawn aggregator thread");
    ASSERT_NE(left, std::string::npos) << ::testing::PrintToString(run.output);
    ASSERT_NE(message, std::string::npos) << ::testing::PrintToString(run.output);
    EXPECT_LT(left, message);
}

class AWorkerThatThrows : public ::testing::TestWithParam<const char*> {};

TEST_P(AWorkerThatThrows, EndsAloneAndSaysSo) {
    const std::string victim = GetParam();
    tui::set_worker_start_probe([victim](std::string_view name) {
        if (name == victim) throw std::runtime_error("injected fault");
    });
    LoopbackServer arena([](Conn& c, int) { c.end(Ending::Close); });
    tui::App app;
    app.attach(tui::start_data_layer(session_with(closed_endpoint(), closed_endpoint(),
                                                  arena.endpoint(), closed_endpoint()),
                                     tui::ServerEntry{"S", "h", "127.0.0.1:1", {}, {}}, "ann"),
               "ann");
    DashboardState& state = *app.hub;
    const std::string line = "Thread " + victim + " ended by an exception: injected fault";
    EXPECT_TRUE(eventually([&] { return logged(state, line); }))
        << ::testing::PrintToString(event_log(state));
    // The others go on: a kill request still gets its answer, the arena thread still polls.
    // (A request to a cancel handler that is gone is dropped, as the key handler expects.)
    const bool sent = app.kill_tx->send(tui::CancelRequest{kBook});
    EXPECT_EQ(sent, victim != "tui-cancel");
    if (sent) {
        EXPECT_TRUE(eventually([&] { return logged(state, "Cancel connection failed (asset 7)"); }))
            << ::testing::PrintToString(event_log(state));
    }
    if (victim != "tui-arena") {
        EXPECT_TRUE(eventually([&] { return arena.accepted() >= 1; }));
    }
    EXPECT_FALSE(tui::essential_worker_failure(app.worker_threads).has_value());
    EXPECT_EQ(shut_down(app), 0u);
    tui::set_worker_start_probe(nullptr);
}

INSTANTIATE_TEST_SUITE_P(WorkerFaults, AWorkerThatThrows,
                         ::testing::Values("tui-market", "tui-obs", "tui-cancel", "tui-arena"),
                         [](const auto& info) {
                             std::string n = info.param;
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n + "_throws";
                         });

TEST(WorkerFaults, TheAggregatorThrowsAndTheRunEndsWithTheError) {
    tui::set_worker_start_probe([](std::string_view name) {
        if (name == "tui-aggregator") throw std::runtime_error("injected fault");
    });
    tui::App app;
    app.attach(tui::start_data_layer(session_with(closed_endpoint(), closed_endpoint(),
                                                  std::nullopt, closed_endpoint()),
                                     tui::ServerEntry{"S", "h", "127.0.0.1:1", {}, {}}, "ann"),
               "ann");
    app.view.screen = tui::Screen::Overview;
    term::TestBackend backend(100, 30);
    term::Terminal terminal(backend);
    const auto run = tui::run_event_loop(terminal, app, "log");
    ASSERT_FALSE(run.has_value());
    EXPECT_EQ(run.error().to_string(),
              "Thread tui-aggregator ended by an exception: injected fault");
    EXPECT_EQ(shut_down(app), 0u);
    tui::set_worker_start_probe(nullptr);
}

}  // namespace
}  // namespace zx::fault
