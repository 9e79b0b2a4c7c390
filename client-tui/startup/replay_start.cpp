/*
 * Turns the text of --at and --size into a timestamp and a screen size, and opens the dashboard on
 * a recording instead of a server. replay_app attaches the data layer from start_replay to an App
 * for interactive use, while screen_at rebuilds the state at one moment, draws it into a memory
 * buffer and returns the rows as text. Both give the App a ReplayClock that spans the recording.
 */
#include "client-tui/startup/replay_start.hpp"

#include <charconv>
#include <chrono>

#include <fmt/format.h>

#include "client-tui/keys.hpp"
#include "client-tui/ui/frame.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

namespace {

constexpr std::uint64_t kSecond = 1'000'000'000;
constexpr std::uint64_t kDay = 86'400 * kSecond;

// The digits must fill the whole text: an empty string, a sign, trailing characters or a value
// beyond 64 bits give nullopt, so "12x" is refused rather than read as 12.
std::optional<std::uint64_t> parse_replay_number(std::string_view s) {
    std::uint64_t v = 0;
    if (s.empty()) return std::nullopt;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

Result<std::uint64_t> parse_replay_at(std::string_view text, std::uint64_t start_ns) {
    const auto bad = [&] {
        return fail(fmt::format("invalid --at '{}': expected hh:mm:ss or +90s, +2m, +1h", text));
    };
    if (text.starts_with('+')) {
        std::string_view n = text.substr(1);
        std::uint64_t unit = kSecond;
        if (n.ends_with('s')) {
            n.remove_suffix(1);
        } else if (n.ends_with('m')) {
            unit = 60 * kSecond;
            n.remove_suffix(1);
        } else if (n.ends_with('h')) {
            unit = 3600 * kSecond;
            n.remove_suffix(1);
        }
        // Without a suffix the number counts seconds, so "+90" equals "+90s". The cap keeps the
        // product within 64 bits: 1,000,000 hours are 3.6e18 ns, and the type holds about 1.8e19.
        const auto v = parse_replay_number(n);
        if (!v || *v > 1'000'000) return bad();
        return start_ns + *v * unit;
    }
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return bad();
    const auto h = parse_replay_number(text.substr(0, 2));
    const auto m = parse_replay_number(text.substr(3, 2));
    const auto s = parse_replay_number(text.substr(6, 2));
    if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59) return bad();
    const std::uint64_t of_day = ((*h * 60 + *m) * 60 + *s) * kSecond;
    // Midnight UTC of the start's day plus the time of day. With a start at 23:59:50, "00:00:10"
    // first lands almost a day early, so a day is added and the result is 20 s after the start.
    // With a start at 10:00:00.7, "10:00:00" is kept, 0.7 s before the start.
    std::uint64_t at = start_ns - start_ns % kDay + of_day;
    // The first such moment that is not before the start's whole second.
    if (at + kSecond <= start_ns) at += kDay;
    return at;
}

Result<ScreenSize> parse_screen_size(std::string_view text) {
    const auto invalid = [&] {
        return fail(fmt::format("invalid --size '{}': expected COLSxROWS, at least 20x8", text));
    };
    const auto x = text.find('x');
    if (x == std::string_view::npos) return invalid();
    // A half that is not a number becomes 0 and fails the minimum below. The upper limit of 1000
    // keeps the casts to 16 bits lossless.
    const std::uint64_t c = parse_replay_number(text.substr(0, x)).value_or(0);
    const std::uint64_t r = parse_replay_number(text.substr(x + 1)).value_or(0);
    if (c < 20 || r < 8 || c > 1000 || r > 1000) return invalid();
    return ScreenSize{static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(r)};
}

App replay_app(std::shared_ptr<const Recording> rec) {
    App app;
    app.replay = std::make_shared<ReplayClock>(rec->start_ns(), rec->end_ns(),
                                               std::chrono::steady_clock::now());
    // Copied first, because the next statement moves `rec` away.
    const std::string user = rec->header().user;
    app.attach(start_replay(std::move(rec), app.replay), user);
    app.view.screen = Screen::Overview;
    return app;
}

std::vector<std::string> screen_at(std::shared_ptr<const Recording> rec, std::uint64_t at_ns,
                                   Screen screen, ScreenSize size) {
    const auto now = std::chrono::steady_clock::now();
    App app;
    app.replay = std::make_shared<ReplayClock>(rec->start_ns(), rec->end_ns(), now);
    app.replay->jump(std::chrono::nanoseconds(at_ns - rec->start_ns()), now);
    app.replay->toggle_pause(now);
    auto state = std::make_shared<DashboardState>();
    {
        // The lock must be released before draw_frame takes the read lock on the same state.
        auto lock = state->write_lock();
        rebuild_state(state->data(), *rec, rec->upto(at_ns), *app.replay);
    }
    auto [stop_tx, stop_rx] = chan::bounded<std::monostate>(1);
    auto [kill_tx, kill_rx] = chan::bounded<CancelRequest>(1);
    auto [arena_tx, arena_rx] = chan::bounded<std::uint64_t>(1);
    app.attach(
        DataLayer{
            std::move(state), std::move(kill_tx), std::move(arena_tx), std::move(stop_tx), {}},
        rec->header().user);
    term::Buffer buf(term::Rect{0, 0, size.cols, size.rows});
    const auto frame_now = app.replay->steady_now(now);
    // A detail screen shows what its list has selected: the first item, opened as Enter does.
    const bool detail = screen == Screen::AssetDetail || screen == Screen::ArenaDetail;
    app.view.screen = !detail                         ? screen
                      : screen == Screen::AssetDetail ? Screen::Market
                                                      : Screen::ArenaList;
    // The first draw is needed for its effect on `app.view`: draw_frame settles the selection that
    // Enter then opens. Its buffer is thrown away.
    if (detail) {
        term::Buffer list(buf.area());
        (void)draw_frame(list, app, frame_now);
        (void)handle_dashboard_key(
            app, term::KeyEvent{term::KeyCode::Enter, 0, 0, term::KeyKind::Press}, now);
    }
    (void)draw_frame(buf, app, frame_now);
    return buf.lines();
}

}  // namespace zx::tui
