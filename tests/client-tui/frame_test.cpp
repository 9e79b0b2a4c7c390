#include "client-tui/ui/frame.hpp"

#include <gtest/gtest.h>

#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/theme.hpp"
#include "tests/client-tui/fixtures.hpp"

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

TEST(Frame, TenRowTerminalGetsOneTopRowAndNineContentRows) {
    App a = dashboard_app();
    a.view.screen = Screen::EventLog;
    const term::Buffer buf = draw(a, 60, 10);
    EXPECT_TRUE(buf.row_text(1).starts_with("╭"));
    EXPECT_TRUE(buf.row_text(9).starts_with("╰"));
    EXPECT_TRUE(contains(buf.row_text(1), " EVENT LOG "));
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
         {"╭ #9 #9 ─", " LOB — #9 #9 ", " ASSET INFO ", " PORTFOLIO ", " FILL TAPE "}},
        {Screen::ArenaList, {" [2] ARENAS ", " PRICE CHART ", " PARTICIPANTS "}},
        {Screen::ArenaDetail, {" PRICE CHART ", " LOB ", " PARTICIPANTS — Arena #9 "}},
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
    const term::Buffer buf = draw(a, 100, 41);  // content 40 rows: 20 + 20
    EXPECT_EQ(buf.at(0, 1).sym(), "╭");
    EXPECT_EQ(buf.at(50, 1).sym(), "╭");
    EXPECT_EQ(buf.at(0, 21).sym(), "╭");
    EXPECT_EQ(buf.at(49, 20).sym(), "╯");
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

}  // namespace
}  // namespace zx::tui
