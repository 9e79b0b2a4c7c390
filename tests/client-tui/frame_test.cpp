#include "client-tui/ui/frame.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "client-tui/keys.hpp"

#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/theme.hpp"
#include "tests/client-tui/fixtures.hpp"
#include "tests/client-tui/widgets/screen_helpers.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;

bool contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

TEST(Frame, NothingIsDrawnBeforeTheDashboardExists) {
    App a;
    a.view.screen = Screen::Overview;
    const term::Buffer buf = draw(a, 40, 10);
    for (const auto& line : buf.lines())
        EXPECT_EQ(line, std::string(40, ' '));
}

TEST(Frame, TabsLightTheCurrentScreenInBothLanguages) {
    DisplayReset reset;
    App a = dashboard_app();
    a.view.screen = Screen::AssetDetail;
    term::Buffer buf = draw(a, 120, 20);
    const std::string top = buf.row_text(0);
    EXPECT_TRUE(top.starts_with(" 1:OVERVIEW   2:MARKET   3:ARENA   4:LOG "));
    const Palette p = palette();
    // " 2:MARKET " starts at column 13: lit in accent, reversed and bold.
    EXPECT_EQ(buf.at(13, 0).fg, p.accent);
    EXPECT_EQ(buf.at(13, 0).modifiers & term::mod::reversed, term::mod::reversed);
    EXPECT_EQ(buf.at(1, 0).fg, p.muted);

    toggle_language();
    buf = draw(a, 120, 20);
    EXPECT_TRUE(buf.row_text(0).starts_with(" 1:概览   2:市场   3:竞技场   4:日志 "));
}

TEST(Frame, StatusAreaIsRightAlignedWithConnectionDot) {
    DisplayReset reset;
    App a = dashboard_app();
    term::Buffer buf = draw(a, 120, 12);
    const std::string top = buf.row_text(0);
    EXPECT_TRUE(top.ends_with(" alice ○ [L]Lang:EN [T]Theme:Ayu Dark [H]Help [Q]Quit ")) << top;

    {
        auto lock = a.hub->write_lock();
        a.hub->data().market_connected = true;
    }
    buf = draw(a, 120, 12);
    EXPECT_TRUE(contains(buf.row_text(0), " alice ● "));
}

TEST(Frame, StatusAreaDropsWholeItemsByPriority) {
    DisplayReset reset;
    const struct {
        std::uint16_t width;
        const char* tail;
    } rows[] = {
        {120, " alice ○ [L]Lang:EN [T]Theme:Ayu Dark [H]Help [Q]Quit "},
        {80, " alice ○ [L]Lang:EN [H]Help [Q]Quit "},
        {60, " alice ○ [Q]Quit "},
        {50, "  ○ "},
    };
    for (const auto& r : rows) {
        App a = dashboard_app();
        const term::Buffer buf = draw(a, r.width, 12);
        const std::string top = buf.row_text(0);
        EXPECT_TRUE(top.starts_with(" 1:OVERVIEW   2:MARKET   3:ARENA   4:LOG ")) << top;
        EXPECT_TRUE(top.ends_with(r.tail)) << r.width << ": " << top;
    }
}

TEST(Frame, TransientStatusShowsAfterTheTabs) {
    App a = dashboard_app();
    {
        auto lock = a.hub->write_lock();
        a.hub->data().status =
            StatusMessage{"3 cancellations confirmed (asset 7)", std::chrono::steady_clock::now()};
    }
    const term::Buffer buf = draw(a, 160, 12);
    EXPECT_TRUE(contains(buf.row_text(0), "4:LOG   3 cancellations confirmed (asset 7)"));
}

TEST(Frame, StaleRelayDataIsMutedAndAged) {
    DisplayReset reset;
    App a = dashboard_app();
    add_book(a, 1, 99'000, 101'000);
    a.view.screen = Screen::Market;
    a.view.market_selected = 5;  // no row highlighted, so each cell keeps its own colour
    const auto now = std::chrono::steady_clock::now();
    {
        auto lock = a.hub->write_lock();
        DashboardData& d = a.hub->data();
        d.market_connected = false;
        d.market_stale = true;
        d.last_book_at = now - std::chrono::milliseconds(12'400);
    }
    term::Buffer buf(term::Rect{0, 0, 140, 20});
    const auto next = draw_frame(buf, a, now);
    EXPECT_TRUE(contains(buf.row_text(1), " [1] ASSETS · stale 12s ")) << buf.row_text(1);
    const auto bid = find_text(buf, "10.1");
    ASSERT_TRUE(bid);
    EXPECT_EQ(buf.at(bid->x, bid->y).fg, palette().muted);
    // The age moves on with the next whole second, without any new data.
    ASSERT_TRUE(next);
    EXPECT_EQ(*next - now, std::chrono::milliseconds(600));

    // The next book brings the panel back to life.
    apply_event(a.hub->data(), ev::Book{a.hub->data().books[1]});
    buf = term::Buffer(term::Rect{0, 0, 140, 20});
    EXPECT_FALSE(draw_frame(buf, a, now));
    EXPECT_TRUE(contains(buf.row_text(1), " [1] ASSETS ─")) << buf.row_text(1);
    EXPECT_EQ(buf.at(bid->x, bid->y).fg, palette().loss());
}

// How often `part` shows on the whole screen.
std::size_t count_on(const term::Buffer& buf, const std::string& part) {
    std::size_t n = 0;
    for (const auto& row : buf.lines()) {
        for (auto at = row.find(part); at != std::string::npos; at = row.find(part, at + 1))
            ++n;
    }
    return n;
}

// A relay connected but silent for more than 5 s (here one that never sent a book since it
// came up again) marks the books wherever they show, as a lost link does, and the dot says so.
TEST(Frame, ASilentRelayIsStaleOnEveryScreen) {
    DisplayReset reset;
    App a = dashboard_app();
    add_book(a, 1, 99'000, 101'000);
    const auto now = std::chrono::steady_clock::now();
    {
        auto lock = a.hub->write_lock();
        DashboardData& d = a.hub->data();
        d.market_connected = true;
        d.last_book_at = now - std::chrono::seconds(20);
        d.market_up_since = now - std::chrono::milliseconds(7'300);
        d.price_history.record(1, 10.0, now - std::chrono::seconds(20));
    }
    const struct {
        Screen screen;
        std::size_t marks;  // the asset list, the book, the chart, the values priced from them
    } rows[] = {{Screen::Overview, 2}, {Screen::Market, 2}, {Screen::AssetDetail, 3}};
    for (const auto& r : rows) {
        a.view.screen = r.screen;
        a.view.detail_id = 1;
        term::Buffer buf(term::Rect{0, 0, 200, 50});
        const auto next = draw_frame(buf, a, now);
        EXPECT_GE(count_on(buf, "stale 20s"), r.marks) << int(r.screen) << "\n" << screen_text(buf);
        EXPECT_TRUE(contains(buf.row_text(0), " alice ◐ ")) << buf.row_text(0);
        ASSERT_TRUE(next);
        EXPECT_LE(*next - now, std::chrono::seconds(1));
    }
    // Up for less than the limit: live, and a frame is due when the silence would begin.
    {
        auto lock = a.hub->write_lock();
        a.hub->data().market_up_since = now - std::chrono::seconds(2);
    }
    term::Buffer buf(term::Rect{0, 0, 200, 50});
    const auto next = draw_frame(buf, a, now);
    EXPECT_EQ(count_on(buf, "stale"), 0u) << screen_text(buf);
    EXPECT_TRUE(contains(buf.row_text(0), " alice ● ")) << buf.row_text(0);
    ASSERT_TRUE(next);
    EXPECT_LE(*next - now, std::chrono::milliseconds(3'001));
}

// While the observer is lost its panels say since when; a refused session leaves a banner
// that stays, giving way only to a transient message.
TEST(Frame, ObserverLossMarksItsPanelsAndARefusedSessionStaysOnTop) {
    DisplayReset reset;
    App a = dashboard_app();
    add_book(a, 1, 99'000, 101'000);
    a.view.screen = Screen::AssetDetail;
    a.view.detail_id = 1;
    const auto now = std::chrono::steady_clock::now();
    {
        auto lock = a.hub->write_lock();
        a.hub->data().observer_lost_at = now - std::chrono::seconds(12);
        a.hub->data().session_refused = true;
    }
    term::Buffer buf(term::Rect{0, 0, 200, 50});
    (void)draw_frame(buf, a, now);
    EXPECT_TRUE(contains(screen_text(buf), "PORTFOLIO · observer lost 12s")) << screen_text(buf);
    EXPECT_GE(count_on(buf, "observer lost 12s"), 2u) << screen_text(buf);
    EXPECT_TRUE(
        contains(screen_text(buf), "Session ended: the server no longer accepts this login"))
        << buf.row_text(0);
    {
        auto lock = a.hub->write_lock();
        a.hub->data().status = StatusMessage{"Theme: Nord", now};
    }
    buf = term::Buffer(term::Rect{0, 0, 200, 50});
    (void)draw_frame(buf, a, now);
    EXPECT_TRUE(contains(buf.row_text(0), "Theme: Nord"));
    EXPECT_FALSE(contains(screen_text(buf), "Session ended"));

    apply_event(a.hub->data(), ev::Status{"x"});
    apply_event(a.hub->data(), ev::ObserverLink{ev::ObserverState::Up});
    a.hub->data().status.reset();
    buf = term::Buffer(term::Rect{0, 0, 200, 50});
    (void)draw_frame(buf, a, now);
    EXPECT_EQ(count_on(buf, "observer lost"), 0u);
    EXPECT_FALSE(contains(screen_text(buf), "Session ended"));
}

TEST(Frame, ParticipantSelectionFollowsTheRowsShown) {
    App a = dashboard_app();
    add_arena(a, 30, 100030);
    {
        auto lock = a.hub->write_lock();
        DashboardData& d = a.hub->data();
        // Listed in the arena's order, which is not the order of their ids.
        d.arena_labels[30] = {{"Trader 2", 1002}, {"Generator", 9, 0, 0, true}, {"Trader 1", 1001}};
    }
    a.view.screen = Screen::ArenaDetail;
    a.view.detail_id = 30;
    const auto selected_label = [&] {
        const term::Buffer buf = draw(a, 120, 30);
        for (std::uint16_t y = 0; y < 30; ++y) {
            if (buf.at(60, y).bg == palette().selection) {
                for (const char* who : {"Trader 2", "Generator", "Trader 1"}) {
                    if (contains(buf.row_text(y), who)) return std::string(who);
                }
            }
        }
        return std::string("none");
    };
    EXPECT_EQ(selected_label(), "Trader 2");
    handle_dashboard_key(a, key(term::KeyCode::Down));
    EXPECT_EQ(selected_label(), "Generator");
    handle_dashboard_key(a, key(term::KeyCode::Down));
    handle_dashboard_key(a, key(term::KeyCode::Down));  // stays on the last row
    EXPECT_EQ(selected_label(), "Trader 1");
    handle_dashboard_key(a, key(term::KeyCode::Up));
    EXPECT_EQ(selected_label(), "Generator");
    EXPECT_EQ(a.view.arena_selected, 0u);  // the arena list's own selection is untouched
}

TEST(Frame, TenRowTerminalGetsOneTopRowAndNineContentRows) {
    App a = dashboard_app();
    a.view.screen = Screen::EventLog;
    const term::Buffer buf = draw(a, 60, 10);
    EXPECT_TRUE(buf.row_text(1).starts_with("╭"));
    EXPECT_TRUE(buf.row_text(8).starts_with("╰"));
    EXPECT_TRUE(contains(buf.row_text(1), " EVENT LOG "));
    EXPECT_TRUE(contains(buf.row_text(9), "RELAY ○")) << "the feed line at the bottom";
}

TEST(Frame, ScreensPlaceTheirPanels) {
    struct Row {
        Screen screen;
        std::vector<std::string> titles;
    };
    const Row rows[] = {
        {Screen::Overview, {" [1] ASSETS ", " [2] ARENAS ", " PORTFOLIO ", " EVENT LOG "}},
        {Screen::Market, {" [1] ASSETS ", " PORTFOLIO ", " FILL TAPE "}},
        {Screen::AssetDetail,
         {"╭ #9 #9 ─", " LOB — #9 #9 ", " ASSET INFO ", " PORTFOLIO ", " MY ORDERS ",
          " FILL TAPE "}},
        {Screen::ArenaList, {" [2] ARENAS ", " PRICE CHART ", " PARTICIPANTS "}},
        {Screen::ArenaDetail,
         {" PRICE CHART ", " LOB ", " PARTICIPANTS — Arena #9 ", " MY ORDERS "}},
    };
    for (const Row& r : rows) {
        App a = dashboard_app();
        a.view.screen = r.screen;
        a.view.detail_id = 9;
        const term::Buffer buf = draw(a, 200, 50);
        std::string all;
        for (const auto& l : buf.lines())
            all += l + "\n";
        for (const auto& t : r.titles)
            EXPECT_TRUE(contains(all, t)) << "screen " << static_cast<int>(r.screen) << ": " << t;
    }
}

TEST(Frame, OverviewSplitsIntoFourQuadrants) {
    App a = dashboard_app();
    const term::Buffer buf = draw(a, 100, 42);  // content 41 rows: 20 + 20 + the feed line
    EXPECT_EQ(buf.at(0, 1).sym(), "╭");
    EXPECT_EQ(buf.at(50, 1).sym(), "╭");
    EXPECT_EQ(buf.at(0, 21).sym(), "╭");
    EXPECT_EQ(buf.at(49, 20).sym(), "╯");
    EXPECT_TRUE(contains(buf.row_text(41), " RELAY ○  OBS ○  TRADE idle  ARENA ○"))
        << buf.row_text(41);
}

TEST(HelpOverlay, PopupIsCentredAndBounded) {
    EXPECT_EQ(help_popup_area(term::Rect{0, 0, 40, 20}), (term::Rect{2, 2, 36, 16}));
    EXPECT_EQ(help_popup_area(term::Rect{0, 0, 200, 50}), (term::Rect{70, 11, 60, 28}));
    EXPECT_EQ(help_popup_area(term::Rect{0, 0, 3, 3}), (term::Rect{1, 1, 0, 0}));
}

TEST(HelpOverlay, DrawnOverTheScreenInBothLanguages) {
    DisplayReset reset;
    for (int lang = 0; lang < 2; ++lang) {
        App a = dashboard_app();
        a.view.show_help = true;
        const term::Buffer buf = draw(a, 40, 20);
        EXPECT_EQ(buf.at(2, 2).sym(), "╔");
        EXPECT_EQ(buf.at(37, 2).sym(), "╗");
        EXPECT_EQ(buf.at(2, 17).sym(), "╚");
        EXPECT_EQ(buf.at(37, 17).sym(), "╝");
        const std::string title = lang == 0 ? " ⌨ HELP — Key Bindings " : " ⌨ 帮助 — 快捷键 ";
        EXPECT_TRUE(contains(buf.row_text(2), title)) << buf.row_text(2);
        toggle_language();
    }
}

TEST(HelpOverlay, RowsNeverOfferTheKillKeyAsMovement) {
    DisplayReset reset;
    App a = dashboard_app();
    a.view.show_help = true;
    const term::Buffer buf = draw(a, 120, 40);
    std::string all;
    for (const auto& l : buf.lines())
        all += l + "\n";
    EXPECT_FALSE(contains(all, "j/k"));
    EXPECT_TRUE(contains(all, term::pad_right("  ↑/↓", 14) + "Select asset / arena"));
    EXPECT_TRUE(contains(all, term::pad_right("  k", 14) + "Cancel all my orders (asset)"));
    EXPECT_TRUE(contains(all, term::pad_right("  x", 14) + "Destroy selected arena"));
    EXPECT_TRUE(contains(all, "  Press Esc or ? to close"));
    const Palette p = palette();
    const term::Rect popup = help_popup_area(buf.area());
    // First body row is the "Navigation" section header in warn, bold.
    EXPECT_EQ(buf.at(popup.x + 3, popup.y + 1).fg, p.warn);
}

// Under the "k" row the overlay says what it would cancel here, from the latest order list.
TEST(HelpOverlay, SaysWhatTheKillSwitchWouldCancelHere) {
    DisplayReset reset;
    App a = dashboard_app();
    add_book(a, 7);
    a.view.screen = Screen::AssetDetail;
    a.view.detail_id = 7;
    a.view.show_help = true;
    const auto now = std::chrono::steady_clock::now();
    auto text = [&] {
        term::Buffer buf(term::Rect{0, 0, 120, 40});
        draw_frame(buf, a, now);
        return screen_text(buf);
    };
    EXPECT_TRUE(contains(text(), "k: the orders on #7 are not listed yet"));
    {
        const auto lock = a.hub->write_lock();
        a.hub->data().asset_names[7] = "ACME";
        a.hub->data().my_orders[7] =
            MyOrders{std::vector<OwnOrder>{{1, 0, 100, 5, 0, 0}, {2, 1, 101, 5, 0, 0}},
                     now - std::chrono::seconds(3), 0, std::nullopt};
    }
    EXPECT_TRUE(contains(text(), "k cancels 2 orders on ACME (listed 3s ago)")) << text();
    toggle_language();
    EXPECT_TRUE(contains(text(), "k 将撤销 ACME 的 2 笔挂单（3s前列出）")) << text();
    // Where "k" means nothing, the overlay says nothing of it.
    a.view.screen = Screen::Overview;
    EXPECT_FALSE(contains(text(), "将撤销"));
}

}  // namespace
}  // namespace zx::tui
