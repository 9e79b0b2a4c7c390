#include "client-tui/app.hpp"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/frame_stamps.hpp"
#include "client-tui/keys.hpp"
#include "client-tui/login_flow.hpp"
#include "client-tui/ui/frame.hpp"

namespace zx::tui {

App::App() = default;
App::~App() = default;
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;

namespace {

constexpr auto kStatusLifetime = std::chrono::seconds(5);
constexpr int kInputWaitMs = 16;

void expire_status(DashboardState& state) {
    bool cleared = false;
    {
        auto lock = state.write_lock();
        auto& status = state.data().status;
        if (status && std::chrono::steady_clock::now() - status->at >= kStatusLifetime) {
            status.reset();
            cleared = true;
        }
    }
    if (cleared) state.bump_generation();
}

// No input path of the loop throws, yet the terminal must come back when something does: the
// end-to-end tests ask for an exception through ZENTRIVOX_TEST_THROW_AFTER_MS. Read once.
std::optional<std::chrono::steady_clock::time_point> test_throw_deadline() {
    const char* text = std::getenv("ZENTRIVOX_TEST_THROW_AFTER_MS");
    if (text == nullptr) return std::nullopt;
    const std::string_view s(text);
    unsigned ms = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), ms);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

bool is_quit_chord(const term::KeyEvent& key) {
    return key.code == term::KeyCode::Char && key.has(term::keymod::control) &&
           (key.ch == U'c' || key.ch == U'C' || key.ch == U'q' || key.ch == U'Q');
}

}  // namespace

Result<void> run_event_loop(term::Terminal& terminal, App& app, const std::string& log_path) {
    bool redraw = true;
    std::optional<std::chrono::steady_clock::time_point> redraw_at;
    std::uint64_t seen_generation = 0;
    bool start_line_sent = false;
    const auto stamps = FrameStamps::from_env();
    const auto throw_at = test_throw_deadline();

    for (;;) {
        if (throw_at && std::chrono::steady_clock::now() >= *throw_at) {
            throw std::runtime_error("exception requested by ZENTRIVOX_TEST_THROW_AFTER_MS");
        }
        const bool due = redraw_at && std::chrono::steady_clock::now() >= *redraw_at;
        if (redraw || due || app.view.screen == Screen::Login) {
            const std::uint64_t before = terminal.bytes_written();
            if (stamps && app.hub) stamps->before_draw(*app.hub);
            auto drawn =
                terminal.draw([&](term::Frame& f) { redraw_at = draw_frame(f.buffer(), app); });
            if (!drawn) return std::unexpected(drawn.error());
            if (stamps && app.hub) stamps->written(terminal.bytes_written() - before);
        }
        if (app.hub) expire_status(*app.hub);
        if (app.view.screen == Screen::Login) process_login(app);
        if (app.view.screen != Screen::Login && !start_line_sent && app.hub) {
            app.hub->send(ev::Log{LogLevel::Info, fmt::format("Starting TUI (log: {})", log_path)});
            start_line_sent = true;
        }

        auto polled = terminal.poll_event(kInputWaitMs);
        if (!polled) return std::unexpected(polled.error());
        if (!*polled) {
            redraw = false;
        } else if (const auto* key = std::get_if<term::KeyEvent>(&**polled)) {
            // Terminals that report releases would otherwise act twice per key.
            if (key->kind != term::KeyKind::Release) {
                if (is_quit_chord(*key)) return {};
                const bool quit = app.view.screen == Screen::Login
                                      ? handle_login_key(app, *key)
                                      : handle_dashboard_key(app, *key);
                if (quit) return {};
            }
            redraw = true;
        } else {
            // A new size needs a new picture; other events change nothing.
            redraw = std::holds_alternative<term::ResizeEvent>(**polled);
        }

        if (app.hub) {
            const std::uint64_t g = app.hub->generation();
            if (g != seen_generation) {
                seen_generation = g;
                redraw = true;
            }
        }
        if (app.quit_requested) return {};
    }
}

}  // namespace zx::tui
