#include "client-tui/app.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "client-api/log/logger.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/data/replay.hpp"
#include "client-tui/keys.hpp"
#include "client-tui/login_flow.hpp"
#include "client-tui/ui/frame.hpp"
#include "client-tui/ui/labels.hpp"
#include "common/deadline.hpp"

namespace zx::tui {

App::App() = default;

void App::attach(DataLayer layer, std::string user) {
    kill_tx = std::move(layer.kill_tx);
    arena_tx = std::move(layer.arena_tx);
    worker_link = std::move(layer.stop);
    for (auto& w : layer.workers)
        worker_threads.push_back(std::move(w));
    hub = std::move(layer.state);
    status_label = std::move(user);
}
App::~App() = default;
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;

namespace {

using Clock = std::chrono::steady_clock;

// How often a replay's screen follows its clock when no record comes.
constexpr auto kReplayTick = std::chrono::milliseconds(100);
// At most one frame per period: a burst of data is drawn about 60 times a second.
constexpr auto kFramePeriod = std::chrono::milliseconds(16);
// Input waiting to be handled before the next frame, at most (a flood cannot starve it).
constexpr int kInputPerFrame = 4096;

bool is_quit_chord(const term::KeyEvent& key) {
    return key.code == term::KeyCode::Char && key.has(term::keymod::control) &&
           (key.ch == U'c' || key.ch == U'C' || key.ch == U'q' || key.ch == U'Q');
}

// Milliseconds from now until `at` for poll(2): -1 (no limit) without a time.
int wait_ms(std::optional<Clock::time_point> at, Clock::time_point now) {
    if (!at) return -1;
    if (*at <= now) return 0;
    // Rounded up: waking a little early would only mean a second wait.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(*at - now).count();
    return static_cast<int>(std::min<std::int64_t>(ms, 60'000));
}

void say_key_with_paste_ignored(App& app, const term::KeyEvent& key) {
    std::string text = paste_key_refusal(key);
    if (app.view.screen == Screen::Login) {
        app.login.status_message = std::move(text);
    } else if (app.hub) {
        app.hub->send(ev::Status{std::move(text)});
    }
}

// What one input event does; true when the loop must end now.
bool handle_event(App& app, const term::Event& event, bool& redraw) {
    if (const auto* key = std::get_if<term::KeyEvent>(&event)) {
        // Terminals that report releases would otherwise act twice per key.
        if (key->kind == term::KeyKind::Release) return false;
        redraw = true;
        if (is_quit_chord(*key)) {
            if (!key->with_paste) return true;
            say_key_with_paste_ignored(app, *key);
            return false;
        }
        return app.view.screen == Screen::Login ? handle_login_key(app, *key)
                                                : handle_dashboard_key(app, *key);
    }
    if (const auto* mouse = std::get_if<term::MouseEvent>(&event)) {
        if (app.view.screen != Screen::Login) {
            handle_mouse(app, *mouse, Clock::now());
            redraw = true;
        }
        return false;
    }
    if (const auto* paste = std::get_if<term::PasteEvent>(&event)) {
        if (app.view.screen == Screen::Login) {
            handle_login_paste(app, *paste);
        } else {
            paste_into_filter(app, paste->text);
        }
        redraw = true;
        return false;
    }
    if (const auto* sig = std::get_if<term::SignalEvent>(&event)) {
        log::warn("zentrivox_tui::app", "Signal {} received: ending the run", sig->signal);
        app.exit_signal = sig->signal;
        return true;
    }
    // A new size, or a screen the shell had while the program was stopped, needs a new
    // picture; a wake-up is looked into by the loop; other events change nothing.
    if (std::holds_alternative<term::ResizeEvent>(event) ||
        std::holds_alternative<term::ResumeEvent>(event)) {
        redraw = true;
    }
    return false;
}

}  // namespace

Result<void> run_event_loop(term::Terminal& terminal, App& app, const std::string& log_path,
                            LoopProbe* probe) {
    bool redraw = true;                          // the picture changed since the last frame
    std::optional<Clock::time_point> redraw_at;  // when it changes with no news
    std::optional<Clock::time_point> last_frame;
    std::uint64_t seen_generation = 0;
    bool start_line_sent = false;
    bool woken_by_login = false;
    bool woken_by_data = false;

    for (;;) {
        if (probe != nullptr) probe->iteration();
        if (auto failed = essential_worker_failure(app.worker_threads)) {
            return std::unexpected(std::move(*failed));
        }
        auto now = Clock::now();
        if (app.view.screen == Screen::Login) {
            if (!woken_by_login && app.login.waker) {
                // Probe answers and the attempt's result wake the loop.
                terminal.set_wake_fd(app.login.waker->fd());
                woken_by_login = app.login.waker->valid();
            }
            if (process_login(app, now)) redraw = true;
        }
        if (app.hub && !woken_by_data) {
            // From now on the aggregator wakes the loop when a batch changed something.
            woken_by_data = app.hub->ui_waker().valid();
        }
        if (app.hub) {
            const std::uint64_t g = app.hub->generation();
            if (g != seen_generation) {
                seen_generation = g;
                redraw = true;
            }
        }

        const auto frame_allowed = last_frame ? *last_frame + kFramePeriod : now;
        const bool due = redraw || (redraw_at && now >= *redraw_at);
        if (due && now >= frame_allowed) {
            // Nothing that comes from now on is drawn before the next frame period. Said
            // before drawing, not after: what the feed brings while this frame is built can no
            // longer be in it, and its readers can leave it in the kernel meanwhile.
            if (app.hub) app.hub->frame_hold()->hold_until(now + kFramePeriod);
            const std::uint64_t before = terminal.bytes_written();
            if (probe != nullptr && app.hub) probe->before_draw(*app.hub);
            auto drawn = terminal.draw([&](term::Frame& f) {
                if (app.replay) {
                    // The screen reads the recorded time; the clock moves on by itself.
                    (void)draw_frame(f.buffer(), app, app.replay->steady_now(now));
                    redraw_at = now + kReplayTick;
                } else {
                    redraw_at = draw_frame(f.buffer(), app, now);
                }
            });
            if (!drawn) return std::unexpected(drawn.error());
            if (probe != nullptr && app.hub) {
                probe->frame_written(terminal.bytes_written() - before);
            }
            last_frame = now;
            redraw = false;
        }
        if (app.view.screen != Screen::Login && !start_line_sent && app.hub) {
            app.hub->send(ev::Log{LogLevel::Info, fmt::format("Starting TUI (log: {})", log_path)});
            start_line_sent = true;
        }

        // Sleep until input, a wake-up (a probe's answer, the attempt's result, the data
        // layer's news), or the next thing due: a frame held back by the frame period, a
        // spinner's next step, a picture that changes by itself. An idle screen with nothing
        // moving sleeps on its input alone.
        now = Clock::now();
        std::optional<Clock::time_point> until = redraw_at;
        if (redraw) until = earliest(until, std::max(now, last_frame.value_or(now) + kFramePeriod));
        const bool woken = app.view.screen == Screen::Login ? woken_by_login : woken_by_data;
        if (!woken && (app.hub || app.view.screen == Screen::Login)) {
            until = earliest(until, now + kFramePeriod);
        }
        if (probe != nullptr) until = earliest(until, probe->due());
        if (woken_by_data) {
            // Within the frame period nothing new can be drawn, so news then would only wake
            // the loop to sleep again: under a busy feed the first batch after every frame
            // did. The loop looks at the change counter once the period is over instead, and
            // listens again only when it found nothing; news that came meanwhile waits in the
            // waker's count. Input and signals are still taken at once.
            const bool held = last_frame && now < *last_frame + kFramePeriod;
            if (held) until = earliest(until, *last_frame + kFramePeriod);
            terminal.set_wake_fd(held ? -1 : app.hub->ui_waker().fd());
        }
        auto polled = terminal.poll_event(wait_ms(until, now));
        // Every event already waiting is handled before the next frame, in order.
        for (int handled = 0; polled && *polled && handled < kInputPerFrame; ++handled) {
            if (handle_event(app, **polled, redraw)) return {};
            if (app.quit_requested) return {};
            polled = terminal.poll_event(0);
        }
        if (!polled) return std::unexpected(polled.error());
        if (app.quit_requested) return {};
    }
}

}  // namespace zx::tui
