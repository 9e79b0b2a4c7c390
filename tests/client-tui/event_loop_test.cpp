#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "client-tui/app.hpp"
#include "client-tui/data/aggregator.hpp"
#include "term/test_backend.hpp"
#include "tests/client-tui/fixtures.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;
using term::KeyCode;

TEST(EventLoop, ControlCQuitsTheLoginScreenEvenDuringAnAttempt) {
    term::TestBackend backend(80, 24);
    term::Terminal terminal(backend);
    App app;
    app.login.servers.push_back(ServerEntry{"Local", "127.0.0.1", "127.0.0.1:1", {}, {}});
    app.login.in_progress = true;
    backend.push_event(ch('c', term::keymod::control));
    EXPECT_TRUE(run_event_loop(terminal, app, "log").has_value());
    std::string screen;
    for (const auto& l : terminal.last_frame().lines())
        screen += l;
    EXPECT_NE(screen.find("Zentrivox Login"), std::string::npos);
}

TEST(EventLoop, DashboardQuitKeyAndStartLine) {
    term::TestBackend backend(100, 30);
    term::Terminal terminal(backend);
    App app = dashboard_app();
    backend.push_event(ch('2'));
    backend.push_event(ch('q'));
    ASSERT_TRUE(run_event_loop(terminal, app, "/tmp/x.log").has_value());
    EXPECT_EQ(app.view.screen, Screen::Market);
    aggregate_once(*app.hub, std::chrono::milliseconds(0));
    const auto lock = app.hub->read_lock();
    ASSERT_FALSE(app.hub->data().event_log.empty());
    EXPECT_EQ(app.hub->data().event_log.front().text, "Starting TUI (log: /tmp/x.log)");
}

TEST(EventLoop, KeyReleasesAreNotActedOn) {
    term::TestBackend backend(100, 30);
    term::Terminal terminal(backend);
    App app = dashboard_app();
    term::KeyEvent release = ch('?');
    release.kind = term::KeyKind::Release;
    backend.push_event(ch('?'));
    backend.push_event(release);
    backend.push_event(ch('q'));
    ASSERT_TRUE(run_event_loop(terminal, app, "log").has_value());
    EXPECT_TRUE(app.view.show_help);
}

TEST(EventLoop, ResizeRedrawsAtTheNewSize) {
    term::TestBackend backend(100, 30);
    term::Terminal terminal(backend);
    App app = dashboard_app();
    backend.push_event(term::ResizeEvent{60, 20});
    backend.push_event(ch('q'));
    backend.set_size(60, 20);
    ASSERT_TRUE(run_event_loop(terminal, app, "log").has_value());
    EXPECT_EQ(terminal.last_frame().area().width, 60);
}

// Bracketed paste switched on must mean a paste reaches the field that has the focus.
TEST(EventLoop, PasteGoesIntoTheFocusedLoginField) {
    term::TestBackend backend(80, 24);
    term::Terminal terminal(backend);
    App app;
    app.login.servers.push_back(ServerEntry{"Local", "127.0.0.1", "127.0.0.1:1", {}, {}});
    app.login.focus = LoginFocus::Username;
    backend.push_event(term::PasteEvent{"alice\r\n"});
    backend.push_event(key(KeyCode::Tab));
    backend.push_event(term::PasteEvent{"s3cret pass"});
    backend.push_event(ch('c', term::keymod::control));
    ASSERT_TRUE(run_event_loop(terminal, app, "log").has_value());
    EXPECT_EQ(app.login.username, "alice");
    EXPECT_EQ(app.login.password, "s3cret pass");
}

// After the program was stopped and continued the screen holds whatever the shell left: the
// next frame paints every cell, not only what changed.
TEST(EventLoop, ResumeRepaintsEverything) {
    term::TestBackend backend(100, 30);
    term::Terminal terminal(backend);
    App app = dashboard_app();
    backend.push_event(term::ResumeEvent{});
    // Quiet long enough for the next frame (input waiting together is handled in one go).
    backend.push_idle();
    backend.push_idle();
    backend.push_event(ch('q'));
    ASSERT_TRUE(run_event_loop(terminal, app, "log").has_value());
    ASSERT_EQ(backend.writes(), 2u);
    const std::string both = backend.output();
    // Two whole frames: the second as long as the first give or take the cursor's start.
    EXPECT_NE(both.find("OVERVIEW"), both.rfind("OVERVIEW"));
}

// The aggregator applies every event, the event log's too: without it the dashboard would sit
// frozen and say nothing, so its failure ends the run with the error.
TEST(EventLoop, AFailedEssentialWorkerEndsTheRunWithItsError) {
    term::TestBackend backend(100, 30);
    term::Terminal terminal(backend);
    App app = dashboard_app();
    app.worker_threads.push_back(spawn_worker(
        "tui-aggregator", "no thread", true, [] { throw std::runtime_error("out of memory"); },
        nullptr));
    const auto r = run_event_loop(terminal, app, "log");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().to_string(), "Thread tui-aggregator ended by an exception: out of memory");
    EXPECT_EQ(join_workers(app.worker_threads, std::chrono::steady_clock::now()), 0u);
}

// An idle dashboard draws once and then sleeps on its input, with no timer running.
TEST(EventLoop, AnIdleDashboardSleepsAndDrawsNothingMore) {
    term::TestBackend backend(100, 30);
    term::Terminal terminal(backend);
    App app = dashboard_app();
    backend.push_idle();
    backend.push_idle();
    backend.push_event(ch('q'));
    ASSERT_TRUE(run_event_loop(terminal, app, "log").has_value());
    EXPECT_EQ(backend.writes(), 1u);
    EXPECT_EQ(backend.last_timeout(), -1);
}

// The login screen draws when something it shows changes and otherwise sleeps: on its input
// alone once every server on screen has answered, until the next spinner step while one is
// still probing or an attempt runs.
TEST(EventLoop, AnIdleLoginScreenSleepsUntilItsNextChange) {
    struct Row {
        const char* what;
        ProbeStatus status;
        bool attempt;
        int min_wait_ms;
        int max_wait_ms;
    };
    const Row rows[] = {
        {"answered", ProbeStatus::Unreachable, false, -1, -1},
        {"probing", ProbeStatus::Probing, false, 1, 48},
        {"attempt", ProbeStatus::Reachable, true, 1, 32},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        term::TestBackend backend(80, 24);
        term::Terminal terminal(backend);
        App app;
        app.login.servers.push_back(ServerEntry{"Local", "127.0.0.1", "127.0.0.1:1", {}, {}});
        app.login.probe_status = {r.status};
        app.login.in_progress = r.attempt;
        backend.push_event(ch('c', term::keymod::control));
        ASSERT_TRUE(run_event_loop(terminal, app, "log").has_value());
        EXPECT_EQ(backend.writes(), 1u);
        EXPECT_GE(backend.last_timeout(), r.min_wait_ms);
        EXPECT_LE(backend.last_timeout(), r.max_wait_ms);
    }
}

// A probe's answer rings the login screen's waker: the sleeping loop wakes and draws it.
TEST(EventLoop, AProbeAnswerWakesTheLoginScreen) {
    term::TestBackend backend(80, 24);
    term::Terminal terminal(backend);
    App app;
    app.login.servers.push_back(ServerEntry{"Local", "127.0.0.1", "127.0.0.1:1", {}, {}});
    app.login.probe_status = {ProbeStatus::Probing};
    auto [tx, rx] = chan::unbounded<api::ProbeResult>();
    app.login.probe_rx = std::move(rx);
    app.login.probe_rx.set_listener(app.login.waker);
    struct Answer final : LoopProbe {
        explicit Answer(chan::Sender<api::ProbeResult>& s) : tx(s) {}
        void iteration() override {
            if (++n == 2) (void)tx.send({0, true});
        }
        chan::Sender<api::ProbeResult>& tx;
        int n = 0;
    } answer(tx);
    for (int i = 0; i < 4; ++i)
        backend.push_idle();
    backend.push_event(ch('c', term::keymod::control));
    ASSERT_TRUE(run_event_loop(terminal, app, "log", &answer).has_value());
    EXPECT_EQ(app.login.probe_status[0], ProbeStatus::Reachable);
    std::string screen;
    for (const auto& l : terminal.last_frame().lines())
        screen += l;
    EXPECT_NE(screen.find("✓"), std::string::npos);
    // Nothing moves once it answered: the loop sleeps on its input and the waker alone.
    EXPECT_EQ(backend.last_timeout(), -1);
    EXPECT_EQ(backend.wake_fd(), app.login.waker->fd());
}

// Keys that are already waiting all act, in order, before the next frame; "q" among them
// ends the loop at once.
TEST(EventLoop, QueuedKeysActTogetherAndQuitAtOnce) {
    term::TestBackend backend(200, 50);
    term::Terminal terminal(backend);
    App app = dashboard_app();
    for (std::uint64_t id = 1; id <= 40; ++id)
        add_book(app, id, 100, 110);
    backend.push_event(ch('2'));
    for (int i = 0; i < 1500; ++i)
        backend.push_event(key(KeyCode::Down));
    backend.push_event(ch('q'));
    backend.push_event(ch('?'));  // never reached
    ASSERT_TRUE(run_event_loop(terminal, app, "log").has_value());
    EXPECT_EQ(app.view.market.id, 40u);
    EXPECT_FALSE(app.view.show_help);
    EXPECT_EQ(backend.writes(), 1u) << "only the first frame";
}

// A batch that changes the dashboard wakes the loop, which draws it.
TEST(EventLoop, DataWakesTheLoopAndIsDrawn) {
    term::TestBackend backend(100, 30);
    term::Terminal terminal(backend);
    App app = dashboard_app();
    struct Feed final : LoopProbe {
        explicit Feed(DashboardState& s) : state(s) {}
        void iteration() override {
            if (++n == 2) {
                (void)state.send(ev::Log{LogLevel::Info, "a line from the data layer"});
                aggregate_once(state, std::chrono::milliseconds(0));
            }
        }
        DashboardState& state;
        int n = 0;
    } feed(*app.hub);
    backend.push_idle();
    for (int i = 0; i < 40; ++i)
        backend.push_idle();  // quiet polls while the frame period runs out
    backend.push_event(ch('q'));
    ASSERT_TRUE(run_event_loop(terminal, app, "log", &feed).has_value());
    EXPECT_GE(backend.writes(), 2u);
    EXPECT_NE(backend.output().find("a line from the data layer"), std::string::npos);
}

// Within the frame period after a frame nothing new can be drawn: the loop sleeps it out
// without listening for news, draws what came meanwhile as soon as it ends, and listens
// again once there is nothing left to draw.
TEST(EventLoop, NewsDuringTheFramePeriodIsDrawnWhenItEnds) {
    App app = dashboard_app();
    struct Recording final : term::Backend {
        explicit Recording(DashboardState& s) : state(s) {}
        Result<term::Rect> size() override { return term::Rect{0, 0, 100, 30}; }
        Result<void> write(std::string_view bytes) override {
            ++writes;
            output.append(bytes);
            return {};
        }
        void set_wake_fd(int fd) override { wake_fd = fd; }
        Result<std::optional<term::Event>> poll_event(int timeout_ms) override {
            polls.push_back({timeout_ms, wake_fd, writes});
            if (polls.size() == 1) {
                // Comes while the loop sleeps after its first frame.
                (void)state.send(ev::Log{LogLevel::Info, "news within the period"});
                aggregate_once(state, std::chrono::milliseconds(0));
            }
            if (polls.size() == 4 || polls.size() > 20) return std::optional<term::Event>{ch('q')};
            if (timeout_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
            return std::optional<term::Event>{};
        }
        struct Poll {
            int timeout_ms;
            int wake_fd;
            int frames_before;
        };
        DashboardState& state;
        std::vector<Poll> polls;
        int writes = 0;
        int wake_fd = -1;
        std::string output;
    } backend(*app.hub);
    term::Terminal terminal(backend);
    ASSERT_TRUE(run_event_loop(terminal, app, "log").has_value());
    ASSERT_EQ(backend.polls.size(), 4u);
    const int waker = app.hub->ui_waker().fd();
    // After the first frame: a sleep to the end of the period, deaf to the waker.
    EXPECT_EQ(backend.polls[0].frames_before, 1);
    EXPECT_GT(backend.polls[0].timeout_ms, 0);
    EXPECT_LE(backend.polls[0].timeout_ms, 16);
    EXPECT_EQ(backend.polls[0].wake_fd, -1);
    // The news is drawn right after it, and the next period is slept out the same way.
    EXPECT_EQ(backend.polls[1].frames_before, 2);
    EXPECT_EQ(backend.polls[1].wake_fd, -1);
    EXPECT_NE(backend.output.find("news within the period"), std::string::npos);
    // Nothing more to draw: asleep on input and the waker alone (its count of the news may
    // wake it once more).
    EXPECT_EQ(backend.polls.back().wake_fd, waker);
    EXPECT_EQ(backend.polls.back().frames_before, 2);
}

// While a frame is built the feed's readers already know that nothing they bring now is drawn
// before the next period: they may leave it in the kernel meanwhile.
TEST(EventLoop, TheFrameHoldCoversTheNextPeriodBeforeTheFrameIsBuilt) {
    term::TestBackend backend(100, 30);
    term::Terminal terminal(backend);
    App app = dashboard_app();
    struct Watch final : LoopProbe {
        void before_draw(const DashboardState& s) override {
            const auto at = s.frame_hold()->read_at(std::chrono::milliseconds(0));
            lead.push_back(at ? *at - std::chrono::steady_clock::now()
                              : std::chrono::steady_clock::duration::min());
        }
        std::vector<std::chrono::steady_clock::duration> lead;
    } watch;
    backend.push_event(term::ResizeEvent{100, 30});
    backend.push_idle();
    backend.push_idle();
    backend.push_event(ch('q'));
    ASSERT_TRUE(run_event_loop(terminal, app, "log", &watch).has_value());
    ASSERT_EQ(watch.lead.size(), 2u);
    for (const auto lead : watch.lead) {
        EXPECT_GT(lead, std::chrono::milliseconds(0));
        EXPECT_LE(lead, std::chrono::milliseconds(16));
    }
}

// A terminal whose writes fail.
class BrokenBackend final : public term::Backend {
  public:
    Result<term::Rect> size() override { return term::Rect{0, 0, 20, 10}; }
    Result<void> write(std::string_view) override { return fail("write failed", "EIO"); }
    Result<std::optional<term::Event>> poll_event(int) override {
        return std::optional<term::Event>{};
    }
};

TEST(EventLoop, DrawFailureEndsTheLoopWithTheError) {
    BrokenBackend backend;
    term::Terminal terminal(backend);
    App app = dashboard_app();
    const auto r = run_event_loop(terminal, app, "log");
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().to_string().find("EIO"), std::string::npos);
}

}  // namespace
}  // namespace zx::tui
