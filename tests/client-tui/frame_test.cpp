/*
 * Checks the top row, panels, stale marks, banners and help overlay of the terminal client by
 * drawing whole frames into an in-memory buffer and reading back text, glyphs and colours. A test
 * builds an App, changes the hub's data under its write lock or through apply_event, sends keys to
 * handle_dashboard_key where needed, then draws again and compares. Tests about time pass
 * draw_frame a chosen instant and check the moment it returns for the next frame, so nothing
 * sleeps. Theme and language are shared by the whole process, so tests that change them or rely on
 * their defaults hold a DisplayReset.
 */
#include "client-tui/ui/frame.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "client-tui/keys.hpp"
#include "client-tui/ui/help_overlay.hpp"

#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/theme.hpp"
#include "tests/client-tui/fixtures.hpp"
#include "tests/client-tui/widgets/screen_helpers.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;

// Searches the bytes of one string, so a part has to lie within a single row unless the caller has
// joined rows. An empty part is found in any string.
bool frame_contains(const std::string& s, const std::string& part) {
    return s.find(part) != std::string::npos;
}

TEST(Frame, NothingIsDrawnBeforeTheDashboardExists) {
    // This App is built by hand because dashboard_app() would give it a hub, and the case here is
    // a frame drawn while the hub pointer is still null.
    App a;
    a.view.screen = Screen::Overview;
    const term::Buffer buf = draw(a, 40, 10);
    // Each row must come back as its full 40 blanks: not even the tabs or the feed line may show
    // yet.
    for (const auto& line : buf.lines())
        EXPECT_EQ(line, std::string(40, ' '));
}

TEST(Frame, TabsLightTheCurrentScreenInBothLanguages) {
    // The destructor restores the settings however the test ends, so the language toggled below
    // cannot leak into the next test.
    DisplayReset reset;
    App a = dashboard_app();
    // A detail screen has no tab of its own; an asset's detail lights the MARKET tab.
    a.view.screen = Screen::AssetDetail;
    term::Buffer buf = draw(a, 120, 20);
    const std::string top = buf.row_text(0);
    EXPECT_TRUE(top.starts_with(" 1:OVERVIEW   2:MARKET   3:ARENA   4:LOG "));
    const Palette p = palette();
    // " 2:MARKET " starts at column 13: lit in accent, reversed and bold.
    EXPECT_EQ(buf.at(13, 0).fg, p.accent);
    // Masking with reversed leaves other modifier bits, such as bold, out of the comparison.
    EXPECT_EQ(buf.at(13, 0).modifiers & term::mod::reversed, term::mod::reversed);
    // Column 1 is the digit of the OVERVIEW tab, which must stay muted while another tab is lit.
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
    // ends_with is what proves the right alignment: the blank after Quit has to be the very last
    // of the 120 columns.
    EXPECT_TRUE(top.ends_with(" alice ○ [L]Lang:EN [T]Theme:Ayu Dark [H]Help [Q]Quit ")) << top;

    {
        // The inner block releases the write lock before the next draw; the other tests scope
        // their locks in the same way.
        auto lock = a.hub->write_lock();
        a.hub->data().market_connected = true;
    }
    buf = draw(a, 120, 12);
    EXPECT_TRUE(frame_contains(buf.row_text(0), " alice ● "));
}

TEST(Frame, StatusAreaDropsWholeItemsByPriority) {
    DisplayReset reset;
    // The tabs take 41 columns. At 80 that leaves 39: the status without the theme needs 36, and
    // the theme would add 18. At 60 it leaves 19: name, dot and Quit need 17, and Help would add
    // 8. At 50 just the dot is kept. An item is dropped whole, never cut.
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
        // The tabs are checked at each width because they must not give up any space to the status
        // area.
        EXPECT_TRUE(top.starts_with(" 1:OVERVIEW   2:MARKET   3:ARENA   4:LOG ")) << top;
        EXPECT_TRUE(top.ends_with(r.tail)) << r.width << ": " << top;
    }
}

TEST(Frame, TransientStatusShowsAfterTheTabs) {
    App a = dashboard_app();
    {
        auto lock = a.hub->write_lock();
        // The message is stamped with the current time because a message of this kind expires; an
        // old stamp could leave nothing to find.
        a.hub->data().status =
            StatusMessage{"3 cancellations confirmed (asset 7)", std::chrono::steady_clock::now()};
    }
    const term::Buffer buf = draw(a, 160, 12);
    EXPECT_TRUE(frame_contains(buf.row_text(0), "4:LOG   3 cancellations confirmed (asset 7)"));
}

TEST(Frame, StaleRelayDataIsMutedAndAged) {
    DisplayReset reset;
    App a = dashboard_app();
    // Prices are drawn in units of 10'000, so these quotes read 9.9 and 10.1.
    add_book(a, 1, 99'000, 101'000);
    a.view.screen = Screen::Market;
    a.view.market.choose(5);  // not listed: no row highlighted, each cell keeps its colour
    // One instant serves both as the base for the ages and as the time of the frame, which makes
    // the expected ages and waits exact.
    const auto now = std::chrono::steady_clock::now();
    {
        auto lock = a.hub->write_lock();
        DashboardData& d = a.hub->data();
        d.market_connected = false;
        d.market_stale = true;
        // An age of 12.4 s is shown in whole seconds, rounded down to "12s".
        d.last_book_at = now - std::chrono::milliseconds(12'400);
    }
    term::Buffer buf(term::Rect{0, 0, 140, 20});
    const auto next = draw_frame(buf, a, now);
    EXPECT_TRUE(frame_contains(buf.row_text(1), " [1] ASSETS · stale 12s ")) << buf.row_text(1);
    // The text found is the ask, 101'000 drawn as 10.1. Its position is kept so that the same cell
    // can be checked again once the data is live.
    const auto bid = find_text(buf, "10.1");
    ASSERT_TRUE(bid);
    EXPECT_EQ(buf.at(bid->x, bid->y).fg, palette().muted);
    // The age moves on with the next whole second, without any new data.
    ASSERT_TRUE(next);
    // The label changes when the age reaches 13.0 s, and 13'000 - 12'400 leaves 600 ms.
    EXPECT_EQ(*next - now, std::chrono::milliseconds(600));
    // Past a minute it counts minutes, and nothing is drawn until the next one.
    {
        auto lock = a.hub->write_lock();
        // 61.4 s reads as "1m" and turns to "2m" at 120 s, so the next frame is due in 120'000 -
        // 61'400 = 58'600 ms.
        a.hub->data().last_book_at = now - std::chrono::milliseconds(61'400);
    }
    // A new buffer for each frame keeps cells of the earlier one from satisfying a check.
    buf = term::Buffer(term::Rect{0, 0, 140, 20});
    const auto later = draw_frame(buf, a, now);
    EXPECT_TRUE(frame_contains(buf.row_text(1), " [1] ASSETS · stale 1m ")) << buf.row_text(1);
    ASSERT_TRUE(later);
    EXPECT_EQ(*later - now, std::chrono::milliseconds(58'600));

    // The next book brings the panel back to life.
    apply_event(a.hub->data(), ev::Book{a.hub->data().books[1]});
    buf = term::Buffer(term::Rect{0, 0, 140, 20});
    // An empty result means that no later moment is due to change the screen by itself, now that
    // no age is counting.
    EXPECT_FALSE(draw_frame(buf, a, now));
    EXPECT_TRUE(frame_contains(buf.row_text(1), " [1] ASSETS ─")) << buf.row_text(1);
    // The same cell is back in the colour of an ask, so the muting was tied to the stale mark and
    // not to the price.
    EXPECT_EQ(buf.at(bid->x, bid->y).fg, palette().loss());
}

// How often `part` shows on the whole screen.
std::size_t count_on(const term::Buffer& buf, const std::string& part) {
    std::size_t n = 0;
    for (const auto& row : buf.lines()) {
        // The search resumes one byte after each hit, so overlapping hits count too: "aa" is found
        // twice in "aaa". Text broken across two rows is not counted.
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
        // Two clocks are at work. The age shown runs from the last book, 20 s ago, while the
        // silence limit runs from the link coming up, 7.3 s ago, which is past 5 s.
        d.last_book_at = now - std::chrono::seconds(20);
        d.market_up_since = now - std::chrono::milliseconds(7'300);
        // A price sample gives the chart of asset 1 something to draw.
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
        // The marks are a minimum, since a screen may show the age in more places than those
        // listed.
        EXPECT_GE(count_on(buf, "stale 20s"), r.marks) << int(r.screen) << "\n" << screen_text(buf);
        EXPECT_TRUE(frame_contains(buf.row_text(0), " alice ◐ ")) << buf.row_text(0);
        ASSERT_TRUE(next);
        // The age shown counts in seconds, so the next change can be at most one second away.
        EXPECT_LE(*next - now, std::chrono::seconds(1));
    }
    // Up for less than the limit: live, and a frame is due when the silence would begin.
    {
        auto lock = a.hub->write_lock();
        // The last book is still 20 s old, yet the data counts as live because the link has been
        // up for just 2 s: a relay that has come back gets the full limit to send its first book.
        a.hub->data().market_up_since = now - std::chrono::seconds(2);
    }
    term::Buffer buf(term::Rect{0, 0, 200, 50});
    const auto next = draw_frame(buf, a, now);
    EXPECT_EQ(count_on(buf, "stale"), 0u) << screen_text(buf);
    EXPECT_TRUE(frame_contains(buf.row_text(0), " alice ● ")) << buf.row_text(0);
    ASSERT_TRUE(next);
    // 5 s less the 2 s already passed leaves 3 s; the extra millisecond allows for the limit being
    // "more than" 5 s.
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
        // The observer's loss and the refused session are set together, so one frame has to show
        // both without either hiding the other.
        a.hub->data().observer_lost_at = now - std::chrono::seconds(12);
        a.hub->data().session_refused = true;
    }
    term::Buffer buf(term::Rect{0, 0, 200, 50});
    (void)draw_frame(buf, a, now);
    EXPECT_TRUE(frame_contains(screen_text(buf), "PORTFOLIO · observer lost 12s"))
        << screen_text(buf);
    // The portfolio is not the only panel fed by the observer, so the mark must appear at least
    // twice.
    EXPECT_GE(count_on(buf, "observer lost 12s"), 2u) << screen_text(buf);
    EXPECT_TRUE(
        frame_contains(screen_text(buf), "Session ended: the server no longer accepts this login"))
        << buf.row_text(0);
    {
        auto lock = a.hub->write_lock();
        a.hub->data().status = StatusMessage{"Theme: Nord", now};
    }
    buf = term::Buffer(term::Rect{0, 0, 200, 50});
    (void)draw_frame(buf, a, now);
    EXPECT_TRUE(frame_contains(buf.row_text(0), "Theme: Nord"));
    // The message is looked for in the top row but the banner on the whole screen, because the
    // banner may stand in another row while both are up.
    EXPECT_TRUE(frame_contains(screen_text(buf), "Session ended")) << "the banner stays beside it";

    apply_event(a.hub->data(), ev::Status{"x"});
    apply_event(a.hub->data(), ev::ObserverLink{ev::ObserverState::Up});
    // The message is removed after both events have been applied, so the last frame has no message
    // that could take the place of a banner still set.
    a.hub->data().status.reset();
    buf = term::Buffer(term::Rect{0, 0, 200, 50});
    (void)draw_frame(buf, a, now);
    EXPECT_EQ(count_on(buf, "observer lost"), 0u);
    EXPECT_FALSE(frame_contains(screen_text(buf), "Session ended"));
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
    // Finds the selection as a user would see it: the first row, from the top, whose cell in
    // column 60 has the selection background and which names one of the three participants. A
    // highlighted row without such a name is passed over, and "none" means that no row qualified.
    const auto selected_label = [&] {
        const term::Buffer buf = draw(a, 120, 30);
        for (std::uint16_t y = 0; y < 30; ++y) {
            if (buf.at(60, y).bg == palette().selection) {
                for (const char* who : {"Trader 2", "Generator", "Trader 1"}) {
                    if (frame_contains(buf.row_text(y), who)) return std::string(who);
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
    // This step proves the stop at the last row. Had the third Down moved the selection past the
    // end, one Up would land on "Trader 1" again instead of "Generator".
    handle_dashboard_key(a, key(term::KeyCode::Up));
    EXPECT_EQ(selected_label(), "Generator");
    EXPECT_EQ(a.view.arena.id, 30u);  // the arena list's own selection stays on its arena
}

TEST(Frame, TenRowTerminalGetsOneTopRowAndNineContentRows) {
    App a = dashboard_app();
    a.view.screen = Screen::EventLog;
    // Row 0 holds the tabs, rows 1 to 8 the panel with its borders, and row 9 the feed line, so
    // the nine content rows include that line.
    const term::Buffer buf = draw(a, 60, 10);
    EXPECT_TRUE(buf.row_text(1).starts_with("╭"));
    EXPECT_TRUE(buf.row_text(8).starts_with("╰"));
    EXPECT_TRUE(frame_contains(buf.row_text(1), " EVENT LOG "));
    EXPECT_TRUE(frame_contains(buf.row_text(9), "RELAY ○")) << "the feed line at the bottom";
}

TEST(Frame, ScreensPlaceTheirPanels) {
    // A title is listed with its surrounding blanks or border so that the same words inside a
    // panel's body are less likely to match.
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
        // Nothing in the hub has id 9. The panels must still be placed, and the titles fall back
        // to "#9" where a name would stand.
        a.view.detail_id = 9;
        const term::Buffer buf = draw(a, 200, 50);
        // The rows are joined with line breaks, so a title cannot match across the end of one row
        // and the start of the next.
        std::string all;
        for (const auto& l : buf.lines())
            all += l + "\n";
        for (const auto& t : r.titles)
            EXPECT_TRUE(frame_contains(all, t))
                << "screen " << static_cast<int>(r.screen) << ": " << t;
    }
}

TEST(Frame, OverviewSplitsIntoFourQuadrants) {
    App a = dashboard_app();
    const term::Buffer buf = draw(a, 100, 42);  // content 41 rows: 20 + 20 + the feed line
    // Row 0 is the top row, so the upper panels fill rows 1 to 20, the lower ones 21 to 40, and
    // the feed line is row 41. The left half ends at column 49 and the right one starts at 50.
    EXPECT_EQ(buf.at(0, 1).sym(), "╭");
    EXPECT_EQ(buf.at(50, 1).sym(), "╭");
    EXPECT_EQ(buf.at(0, 21).sym(), "╭");
    EXPECT_EQ(buf.at(49, 20).sym(), "╯");
    EXPECT_TRUE(frame_contains(buf.row_text(41), " RELAY ○  OBS ○  TRADE idle  ARENA ○"))
        << buf.row_text(41);
}

// Every key and every sign of the legend is read at 80x24 and above, in both languages: in
// two columns where one is too short, scrolled with a "more" mark where two are too.
TEST(HelpOverlay, EveryKeyAndTheLegendAtEverySize) {
    DisplayReset reset;
    const char* keys[] = {"1-4", "↑/↓", "Enter", "Esc",      "+/-", "t/T", "l/L", "?",
                          "k",   "r",   "x",     "Ctrl+C/Q", "/",   "s/S", "o"};
    const char* signs[] = {"● ◐ ○", "▶",    "◆",         "k:3",   "P(t) P(0)",
                           "R(t)",  "FRZN", "stale 12s", "Mouse", "Shift+drag"};
    // The language is toggled at the end of each pass, so all three sizes are drawn in one
    // language before the other.
    for (int lang = 0; lang < 2; ++lang) {
        for (const auto& [w, h] :
             {std::pair<std::uint16_t, std::uint16_t>{80, 24}, {120, 40}, {200, 50}}) {
            App a = dashboard_app();
            a.view.show_help = true;
            // The text gathers every page drawn while scrolling; an entry passes if it was
            // readable on at least one of them.
            std::string text = screen_text(draw(a, w, h));
            // At 80x24 the list keys and the mouse take the overlay past one page: what is
            // below is read by scrolling.
            const bool scrolls = frame_contains(text, std::string(label(L::help_more_below)));
            // Scrolling is tolerated at 80 columns alone; at 120 and 200 the first page has to
            // hold everything.
            EXPECT_TRUE(!scrolls || w == 80) << "all of it fits at " << w;
            for (int i = 0; scrolls && i < 30; ++i) {
                handle_dashboard_key(a, key(term::KeyCode::Down));
                text += screen_text(draw(a, w, h));
            }
            // The blanks around the key keep a short one such as "k" from being found inside a
            // word or in the legend's "k:3".
            for (const char* k : keys)
                EXPECT_TRUE(frame_contains(text, std::string(" ") + k + " "))
                    << k << " at " << w << "\n"
                    << text;
            for (const char* sign : signs)
                EXPECT_TRUE(frame_contains(text, sign)) << sign << " at " << w << "\n" << text;
        }
        toggle_language();
    }
    // Below 80x24 the overlay scrolls, and says that there is more.
    App small = dashboard_app();
    small.view.show_help = true;
    std::string text = screen_text(draw(small, 60, 20));
    EXPECT_TRUE(frame_contains(text, "↓ more")) << text;
    // The legend comes after the keys, so the first page at this size cannot reach its "FRZN"
    // entry yet.
    EXPECT_FALSE(frame_contains(text, "FRZN"));
    // No frame is drawn between these presses, so the scroll position has to build up from the
    // keys alone.
    for (int i = 0; i < 60; ++i)
        handle_dashboard_key(small, key(term::KeyCode::Down));
    text = screen_text(draw(small, 60, 20));
    EXPECT_TRUE(frame_contains(text, "FRZN")) << text;
    EXPECT_TRUE(frame_contains(text, "↑ more")) << text;
}

TEST(HelpOverlay, DrawnOverTheScreenInBothLanguages) {
    DisplayReset reset;
    for (int lang = 0; lang < 2; ++lang) {
        App a = dashboard_app();
        a.view.show_help = true;
        // In a 40 by 20 frame the popup spans columns 2 to 37 and rows 1 to 18, which leaves two
        // columns free on each side.
        const term::Buffer buf = draw(a, 40, 20);
        // Centred, a row of the screen kept above and below.
        EXPECT_EQ(buf.at(2, 1).sym(), "╔");
        EXPECT_EQ(buf.at(37, 1).sym(), "╗");
        EXPECT_EQ(buf.at(2, 18).sym(), "╚");
        EXPECT_EQ(buf.at(37, 18).sym(), "╝");
        // The reset puts the language back to English, so pass 0 is English and pass 1 Chinese.
        const std::string title = lang == 0 ? " ⌨ HELP — Key Bindings " : " ⌨ 帮助 — 快捷键 ";
        EXPECT_TRUE(frame_contains(buf.row_text(1), title)) << buf.row_text(1);
        toggle_language();
    }
}

TEST(HelpOverlay, RowsNeverOfferTheKillKeyAsMovement) {
    DisplayReset reset;
    App a = dashboard_app();
    a.view.show_help = true;
    const term::Buffer buf = draw(a, 120, 40);
    // Looks for a key and its description in the same row, the description after the key. Two
    // blanks before the key and one after it mark it as a whole entry, so "k" does not match the
    // end of "j/k".
    const auto row_with = [&](const std::string& keys, const std::string& text) {
        for (const auto& l : buf.lines()) {
            const auto k = l.find("  " + keys + " ");
            if (k != std::string::npos && l.find(text, k) != std::string::npos) return true;
        }
        return false;
    };
    // With an empty description the key alone decides, so this rejects a "j/k" entry whatever its
    // text.
    EXPECT_FALSE(row_with("j/k", ""));
    EXPECT_TRUE(row_with("↑/↓", "Select asset / arena"));
    EXPECT_TRUE(row_with("k", "Cancel all my orders (asset)"));
    EXPECT_TRUE(row_with("x", "Destroy selected arena"));
    EXPECT_TRUE(frame_contains(screen_text(buf), "  Press Esc or ? to close"));
    const Palette p = palette();
    // The arguments have to match the frame drawn above, or the popup would be measured in the
    // wrong place: the overview has no kill note, and nothing has been scrolled.
    const term::Rect popup = help_layout(buf.area(), std::nullopt, 0).popup;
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
    // Reads the note from the frame's model without drawing. It takes the read lock itself, so it
    // must be called outside the blocks that hold the write lock.
    const auto note = [&] {
        const auto lock = a.hub->read_lock();
        return frame_model(a, a.hub->data(), term::Rect{0, 0, 120, 40}, now).kill_note;
    };
    // With no entry in my_orders the note says that the list is unknown instead of claiming zero
    // orders, and an unnamed asset is shown by its id.
    EXPECT_EQ(note(), "k: the orders on #7 are not listed yet");
    {
        const auto lock = a.hub->write_lock();
        a.hub->data().asset_names[7] = "ACME";
        // Two orders listed three seconds before the frame's time give the "2 orders" and "3s ago"
        // expected below.
        a.hub->data().my_orders[7] =
            MyOrders{std::vector<OwnOrder>{{1, 0, 100, 5, 0, 0}, {2, 1, 101, 5, 0, 0}},
                     now - std::chrono::seconds(3), 0, std::nullopt};
    }
    EXPECT_EQ(note(), "k cancels 2 orders on ACME (listed 3s ago)");
    // Drawn whole under the "k" row, wrapped in a narrow column.
    term::Buffer buf(term::Rect{0, 0, 80, 24});
    draw_frame(buf, a, now);
    const std::string text = screen_text(buf);
    // The sentence is checked in two pieces because at this width it wraps, and a search for the
    // whole would fail at the break.
    EXPECT_TRUE(frame_contains(text, "k cancels 2 orders on")) << text;
    EXPECT_TRUE(frame_contains(text, "(listed 3s ago)")) << text;
    toggle_language();
    EXPECT_EQ(note(), "k 将撤销 ACME 的 2 笔挂单（3s前列出）");
    // Where "k" means nothing, the overlay says nothing of it.
    a.view.screen = Screen::Overview;
    EXPECT_EQ(note(), std::nullopt);
}

// From "k" to its outcome the screen says that the kill switch runs; a failure then stays
// until a key has been pressed after it showed, a success for its five seconds.
TEST(Frame, AKillSwitchIsSeenFromKeyToOutcome) {
    DisplayReset reset;
    App a = dashboard_app();
    add_book(a, 7);
    {
        auto lock = a.hub->write_lock();
        a.hub->data().asset_names[7] = "AUR";
    }
    // The test keeps the receiving end and plays the part of the worker that answers the cancel
    // requests.
    auto [tx, rx] = chan::bounded<CancelRequest>(32);
    a.kill_tx = std::move(tx);
    a.view.screen = Screen::AssetDetail;
    a.view.detail_id = 7;
    const auto now = std::chrono::steady_clock::now();
    // Draws the top row as it would look at time t, so minutes can pass without waiting.
    const auto top_at = [&](std::chrono::steady_clock::time_point t) {
        term::Buffer buf(term::Rect{0, 0, 160, 30});
        draw_frame(buf, a, t);
        return buf.row_text(0);
    };
    handle_dashboard_key(a, ch('k'));
    EXPECT_TRUE(frame_contains(top_at(now), "Cancelling orders on AUR…")) << top_at(now);
    // Takes the request that "k" put in the channel and answers it with the same seq, which ties
    // the outcome to that run. It needs one "k" press before each call: with an empty channel
    // there would be no request to read the seq from.
    const auto outcome = [&](const char* text, Tone tone) {
        auto lock = a.hub->write_lock();
        apply_event(a.hub->data(), ev::Status{text, tone, rx.try_recv().first->seq});
    };
    outcome("Cancellation stopped; inspect unconfirmed outcomes: snapshot unconfirmed: timed out",
            Tone::Error);
    std::string top = top_at(now);
    EXPECT_TRUE(frame_contains(top, "Cancellation stopped")) << top;
    // The outcome has to replace the progress text, not stand beside it.
    EXPECT_FALSE(frame_contains(top, "Cancelling")) << top;
    EXPECT_TRUE(frame_contains(top_at(now + std::chrono::minutes(2)), "Cancellation stopped"))
        << "a failure does not time out";
    // The failure has been drawn by now, so this key counts as pressed after it was seen and
    // clears it.
    handle_dashboard_key(a, key(term::KeyCode::Down));
    EXPECT_FALSE(frame_contains(top_at(now), "Cancellation stopped")) << "read once a key came";

    handle_dashboard_key(a, ch('k'));
    outcome("2 cancellations confirmed (asset 7)", Tone::Info);
    EXPECT_TRUE(
        frame_contains(top_at(std::chrono::steady_clock::now()), "2 cancellations confirmed"));
    // The clock is read again because apply_event is given no time and the message is stamped when
    // it arrives, later than the test's first instant. Six seconds is just past the five a success
    // is shown.
    EXPECT_FALSE(frame_contains(top_at(std::chrono::steady_clock::now() + std::chrono::seconds(6)),
                                "2 cancellations confirmed"))
        << "a success goes after its time";
}

// A message too long for the top row takes rows of its own: no panel loses its border or
// title under it.
TEST(Frame, ALongMessagePushesThePanelsDown) {
    DisplayReset reset;
    App a = dashboard_app();
    a.view.screen = Screen::Market;
    // At 169 characters the message is longer than either width below, so it has to wrap in both.
    const std::string text =
        "Cancellation stopped; inspect unconfirmed outcomes: 2 confirmed; cancel 88231 "
        "unconfirmed: result queue closed: trading EOF; incomplete/unobserved results remain "
        "unknown";
    {
        auto lock = a.hub->write_lock();
        apply_event(a.hub->data(), ev::Status{text, Tone::Error});
    }
    for (const std::uint16_t w : {80, 120}) {
        const term::Buffer buf = draw(a, w, 24);
        std::uint16_t first_border = 0;
        // Walks down to the first row that opens with a panel corner. The bound stops it at the
        // end of the buffer, where a result of 24 fails the check below.
        while (first_border < 24 && !buf.row_text(first_border).starts_with("╭"))
            ++first_border;
        const std::uint16_t rows = w == 80 ? 3 : 2;
        EXPECT_EQ(first_border, rows) << w << "\n" << screen_text(buf);
        EXPECT_TRUE(frame_contains(buf.row_text(rows), "ASSETS")) << "the panel's title shows";
        // The last word must stand in the row right above the border, which shows that the end was
        // not cut off and no blank row was added.
        EXPECT_TRUE(frame_contains(buf.row_text(rows - 1), "unknown"))
            << "the message ends above it";
    }
}

}  // namespace
}  // namespace zx::tui
