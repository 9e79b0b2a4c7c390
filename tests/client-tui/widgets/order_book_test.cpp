/*
 * Depth bars and their scale are checked as plain functions first, then whole panels are compared
 * row by row with the text they should draw. A book is put into the shared state, draw renders it
 * into a buffer, and the rows and cell colours are read back. Asks stand above the middle line
 * with the best one nearest to it, bids below. Bars are sized against depth_scale, so the
 * quantities in a test's book also decide the bar lengths it expects.
 */
#include "client-tui/ui/widgets/order_book.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client-tui/ui/theme.hpp"
#include "term/text.hpp"
#include "tests/client-tui/fixtures.hpp"
#include "tests/client-tui/widgets/screen_helpers.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;

// The length is qty × width × 8 / scale, rounded down and capped at the full width. For 5 of 50
// over 15 cells that is 12 eighths: one full block and a half block.
TEST(DepthBar, EighthsOfTheWidthUpToTheScale) {
    const struct {
        std::uint64_t qty, scale;
        std::uint16_t width;
        const char* bar;
    } rows[] = {
        {50, 50, 15, "███████████████"},
        {500, 50, 15, "███████████████"},  // above the scale: still the width
        {5, 50, 15, "█▌"},                 // 12 eighths
        {10, 50, 15, "███"},
        {1, 50, 15, "▎"},  // 2 eighths (2.4 rounded down)
        {1, 3, 1, "▎"},
        {0, 50, 15, ""},
        {50, 50, 0, ""},
        {7, 0, 4, "████"},  // a zero scale counts as 1
        {UINT64_MAX, UINT64_MAX, 15, "███████████████"},
        {UINT64_MAX / 2, UINT64_MAX, 15, "███████▍"},  // 59 eighths, without overflow
    };
    for (const auto& r : rows)
        EXPECT_EQ(depth_bar(r.qty, r.scale, r.width), r.bar) << r.qty << "/" << r.scale;
}

TEST(DepthScale, EightiethPercentileOfPricedLevels) {
    // The quantities of priced levels are sorted and the one at index 0.8 × n, rounded down, is
    // the scale. Six levels give 4.8, so index 4 and 50, not the largest, 60. One oversized level
    // in a deep book thus cannot shrink the other bars to nothing.
    const struct {
        std::vector<BookLevel> bids, asks;
        std::uint64_t scale;
    } rows[] = {
        {{}, {}, 1},
        {{{100, 5}}, {{101, 50}}, 50},                                  // n = 2, index 1
        {{{100, 10}, {99, 20}, {98, 30}, {97, 40}, {96, 50}}, {}, 50},  // index 4
        {{{100, 10}, {99, 20}, {98, 30}, {97, 40}, {96, 50}, {95, 60}}, {}, 50},
        {{{100, 0}}, {{101, 0}}, 1},             // priced but empty: zero scale means 1
        {{{0, 1000}, {100, 3}}, {{101, 4}}, 4},  // unpriced levels do not count
    };
    for (const auto& r : rows) {
        const BookRecord b = book_of(1, r.bids, r.asks);
        EXPECT_EQ(depth_scale(b.bids, b.asks), r.scale);
    }
    // With twenty equal levels any index gives the same answer, so this checks that two full sides
    // are taken together.
    std::vector<BookLevel> tens(10, BookLevel{100, 10});
    const BookRecord full = book_of(1, tens, tens);
    EXPECT_EQ(depth_scale(full.bids, full.asks), 10u);
}

class OrderBook : public ::testing::Test {
  protected:
    term::Buffer draw(std::uint16_t w, std::uint16_t h, bool has_market = true,
                      std::uint64_t id = 7) {
        term::Buffer buf(term::Rect{0, 0, w, h});
        draw_order_book(buf, buf.area(), state, has_market, id);
        return buf;
    }
    // A body row as drawn: inner text padded to the inner width, between borders.
    static std::string inner_row(const std::string& text, std::size_t inner) {
        // The width is in cells, not bytes: a block character takes three bytes in UTF-8 but one
        // cell.
        return "│" + term::pad_right(text, inner) + "│";
    }

    DisplayReset reset;
    DashboardState state;
};

TEST_F(OrderBook, LevelsRuleAndMiddleLine) {
    put_names(state, 7, "ACME");
    // Ten asks, a rule, the middle line, a rule and ten bids fill the 23 rows. The quantities sort
    // to 5, 10, 50, and index 2 makes the scale 50, so the bid of 10 gets 15 × 10 / 50 = 3 cells.
    put_book(state, book_of(7, {{1'000'000, 10}}, {{1'001'000, 50}, {1'002'000, 5}}));
    const term::Buffer buf = draw(38, 25);  // inner 36 x 23: bars of 15 cells
    const std::string empty = "        —         —";
    EXPECT_TRUE(buf.row_text(0).starts_with("╭ LOB — ACME #7 ─")) << buf.row_text(0);
    for (std::uint16_t y = 1; y <= 8; ++y)
        EXPECT_EQ(buf.row_text(y), inner_row(empty, 36)) << y;
    EXPECT_EQ(buf.row_text(9), inner_row("    100.2         5  █▌", 36));
    EXPECT_EQ(buf.row_text(10), inner_row("    100.1        50  ███████████████", 36));
    // Built in a loop because the line character is several bytes long and cannot be repeated by
    // the string constructor that takes a char.
    std::string rule;
    for (int i = 0; i < 36; ++i)
        rule += "─";
    EXPECT_EQ(buf.row_text(11), "│" + rule + "│");
    EXPECT_EQ(buf.row_text(12), inner_row("   100.05  MID  SPR 0.1", 36));
    EXPECT_EQ(buf.row_text(13), "│" + rule + "│");
    EXPECT_EQ(buf.row_text(14), inner_row("   100.00        10  ███", 36));
    for (std::uint16_t y = 15; y <= 23; ++y)
        EXPECT_EQ(buf.row_text(y), inner_row(empty, 36)) << y;

    const Palette p = palette();
    // Column 0 is the border, so a character at index n of the inner text sits at x = n + 1. The
    // price begins at x = 5, the quantity ends at 19 and the bar starts at 22.
    const term::Cell& ask_price = buf.at(5, 10);
    EXPECT_EQ(ask_price.fg, p.red);
    EXPECT_TRUE(ask_price.modifiers & term::mod::bold);
    EXPECT_EQ(buf.at(18, 10).fg, p.red);  // quantity
    EXPECT_EQ(buf.at(22, 10).fg, p.red);  // bar, dim
    EXPECT_TRUE(buf.at(22, 10).modifiers & term::mod::dim);
    EXPECT_EQ(buf.at(5, 14).fg, p.green);
    EXPECT_EQ(buf.at(9, 1).fg, p.red);  // empty level: dash in the side colour, dim
    EXPECT_TRUE(buf.at(9, 1).modifiers & term::mod::dim);
    EXPECT_EQ(buf.at(19, 1).fg, p.muted);
    EXPECT_TRUE(buf.at(19, 1).modifiers & term::mod::dim);
    EXPECT_EQ(buf.at(5, 12).fg, p.info);
    EXPECT_EQ(buf.at(13, 12).fg, p.muted);
    EXPECT_EQ(buf.at(21, 12).fg, p.alt);
    EXPECT_EQ(buf.at(3, 11).fg, p.muted);
}

TEST_F(OrderBook, BarsNeedMoreThanTwentyOneColumns) {
    put_book(state, book_of(7, {{1'000'000, 10}}, {{1'001'000, 50}}));
    // Price takes 9 cells, quantity 10 and the gap 2, so the bar gets what is left beyond 21, up
    // to 15.
    term::Buffer buf = draw(23, 25);  // inner 21
    EXPECT_EQ(buf.row_text(10), "│    100.1        50  │");
    buf = draw(24, 25);  // inner 22: one cell of bar
    EXPECT_EQ(buf.row_text(10), "│    100.1        50  █│");
    buf = draw(60, 25);  // never wider than 15
    EXPECT_EQ(buf.row_text(10), inner_row("    100.1        50  ███████████████", 58));
}

TEST_F(OrderBook, OneSidedAndLockedBooks) {
    put_book(state, book_of(7, {{1'000'000, 10}}, {}));
    term::Buffer buf = draw(38, 25);
    for (std::uint16_t y = 1; y <= 10; ++y)
        EXPECT_EQ(buf.row_text(y), inner_row("        —         —", 36)) << y;
    // The middle price needs both sides; with bids alone it and the spread are dashes.
    EXPECT_EQ(buf.row_text(12), inner_row("        —  MID  SPR —", 36));

    put_book(state, book_of(7, {{1'000'000, 10}}, {{1'000'000, 10}}));
    buf = draw(38, 25);
    // Equal best prices still have a middle, but a spread of zero is drawn as a dash.
    EXPECT_EQ(buf.row_text(12), inner_row("   100.00  MID  SPR —", 36));

    // A bid side with a gap: the best bid is the first priced level.
    put_book(state, book_of(7, {{0, 0}, {999'000, 4}}, {{1'001'000, 4}}));
    buf = draw(38, 25);
    EXPECT_EQ(buf.row_text(12), inner_row("   100.00  MID  SPR 0.2", 36));
    // The unpriced level keeps its own row as dashes, though the middle line skips it and uses
    // 99.9 and 100.1.
    EXPECT_EQ(buf.row_text(14), inner_row("        —         —", 36));
}

TEST_F(OrderBook, ChineseSwapsSideColours) {
    put_book(state, book_of(7, {{1'000'000, 10}}, {{1'001'000, 50}}));
    // The language is switched before the palette is read and before drawing, as both the side
    // colours and the title depend on it.
    toggle_language();
    const Palette p = palette();
    const term::Buffer buf = draw(38, 25);
    EXPECT_EQ(buf.at(5, 10).fg, p.green);
    EXPECT_EQ(buf.at(5, 14).fg, p.red);
    // No names were put in, so the asset's number stands in for its name and appears twice.
    EXPECT_TRUE(buf.row_text(0).starts_with("╭ 盘口 — #7 #7 ")) << buf.row_text(0);
}

TEST_F(OrderBook, ShortPanelShowsTheBestLevelsAroundTheMiddle) {
    put_book(state, book_of(7, {{1'000'000, 10}}, {{1'001'000, 50}}));
    // Inner height 10: three levels a side around the rules and the middle line.
    term::Buffer buf = draw(38, 12);
    // The rules and middle line take 3 of the 10 rows, leaving 7: three a side and one blank row
    // at the bottom. The best ask is on row 3 and the best bid on row 7, next to the rules, so it
    // is the outer levels that get dropped.
    EXPECT_EQ(buf.row_text(1), inner_row("        —         —", 36));
    EXPECT_EQ(buf.row_text(3), inner_row("    100.1        50  ███████████████", 36));
    EXPECT_EQ(buf.row_text(5), inner_row("   100.05  MID  SPR 0.1", 36));
    EXPECT_EQ(buf.row_text(7), inner_row("   100.00        10  ███", 36));
    EXPECT_EQ(buf.row_text(9), inner_row("        —         —", 36));
    EXPECT_EQ(buf.row_text(10), inner_row("", 36));
    // Too short for a level: the middle line alone.
    buf = draw(38, 4);
    // With two inner rows the rules go as well, and the middle line moves to the top.
    EXPECT_EQ(buf.row_text(1), inner_row("   100.05  MID  SPR 0.1", 36));
}

TEST_F(OrderBook, WidePricesAndQuantitiesAreNeverCut) {
    put_book(state, book_of(7, {{12'345'678'900'000, 1'234'567'890}}, {{12'345'679'000'000, 5}}));
    const term::Buffer buf = draw(38, 25);
    // The bar gives way first: 36 - (13 + 2 + 10 + 2) leaves 9 cells.
    EXPECT_EQ(buf.row_text(14), inner_row("1234567890.00  1234567890  █████████", 36));
    // Both sides share the widened columns, which is why the 5 lines up under ten digits. Its
    // share of the scale is below one eighth of a cell, so it has no bar at all.
    EXPECT_EQ(buf.row_text(10), inner_row("1234567900.00           5", 36));
}

TEST_F(OrderBook, WaitsWithoutMarketOrRecord) {
    const struct {
        bool has_market;
        bool other_book;
        const char* title;
    } rows[] = {
        {false, true, "╭ LOB ─"},
        {true, false, "╭ LOB — #7 #7 ─"},
        {true, true, "╭ LOB — #7 #7 ─"},
    };
    for (const auto& r : rows) {
        // A new state for each case keeps a book from an earlier row out. Asset 8's book must not
        // be shown for asset 7, so a panel with only that one still waits.
        DashboardState fresh;
        if (r.other_book) put_book(fresh, book_of(8, {{1, 1}}, {{2, 1}}));
        term::Buffer buf(term::Rect{0, 0, 38, 8});
        draw_order_book(buf, buf.area(), fresh, r.has_market, 7);
        EXPECT_TRUE(buf.row_text(0).starts_with(r.title)) << buf.row_text(0);
        EXPECT_EQ(buf.row_text(2), inner_row("  Waiting for market data…", 36));
        EXPECT_EQ(buf.at(3, 2).fg, palette().muted);
    }
}

}  // namespace
}  // namespace zx::tui
