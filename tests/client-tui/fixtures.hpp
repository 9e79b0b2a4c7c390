#pragma once
// Small builders for application states used across the screen and key tests.

#include <memory>
#include <string>

#include "client-tui/app.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/frame.hpp"
#include "client-tui/ui/theme.hpp"
#include "term/buffer.hpp"
#include "term/event.hpp"

namespace zx::tui::testing {

// A logged-in application on the overview with an empty dashboard.
inline App dashboard_app() {
    App app;
    app.view.screen = Screen::Overview;
    app.hub = std::make_shared<DashboardState>();
    app.status_label = "alice";
    return app;
}

inline void add_book(App& app, std::uint64_t asset, std::uint64_t bid = 0, std::uint64_t ask = 0) {
    auto lock = app.hub->write_lock();
    BookRecord r;
    r.asset_id = asset;
    r.best_bid = bid;
    r.best_ask = ask;
    app.hub->data().books[asset] = r;
    revalue_holding(app.hub->data(), asset);  // as the aggregator does with a book
}

inline void add_arena(App& app, std::uint64_t arena, std::uint64_t market) {
    auto lock = app.hub->write_lock();
    ArenaRow a;
    a.arena_id = arena;
    a.market_asset_id = market;
    app.hub->data().arenas.push_back(a);
}

inline term::KeyEvent ch(char32_t c, std::uint8_t mods = term::keymod::none) {
    return term::KeyEvent{term::KeyCode::Char, c, mods, term::KeyKind::Press};
}
inline term::KeyEvent key(term::KeyCode code, std::uint8_t mods = term::keymod::none) {
    return term::KeyEvent{code, 0, mods, term::KeyKind::Press};
}

inline term::Buffer draw(App& app, std::uint16_t w, std::uint16_t h) {
    term::Buffer buf(term::Rect{0, 0, w, h});
    draw_frame(buf, app);
    return buf;
}

// Resets the process-wide theme and language around each test.
struct DisplayReset {
    DisplayReset() { reset_display_settings(); }
    ~DisplayReset() { reset_display_settings(); }
};

}  // namespace zx::tui::testing
