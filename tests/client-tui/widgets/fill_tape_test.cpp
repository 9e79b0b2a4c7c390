/*
 * Checks the fill tape by drawing it into an off-screen buffer and comparing the text and colours
 * of single cells, after table tests of the two helpers that give its time and symbol columns. The
 * fixture's tests fill a shared DashboardState first, then draw, then read the border or inner
 * rows back. Between them they pin the choice of rows: own fills that match the focus, newest
 * first, then public trades when no own fill matches, then a "No fills" line.
 */
#include "client-tui/ui/widgets/fill_tape.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "client-tui/ui/theme.hpp"
#include "term/text.hpp"
#include "tests/client-tui/fixtures.hpp"
#include "tests/client-tui/widgets/screen_helpers.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;

// Narrows the tape to one asset. A default PanelFocus, by contrast, filters nothing, which is what
// draw() uses when no focus is given.
PanelFocus focus_on(std::uint64_t asset) {
    PanelFocus f;
    f.asset_id = asset;
    return f;
}

constexpr std::uint64_t k2330UtcNanos = 1'710'545'400'000'000'000;  // 2024-03-15 23:30:00 UTC

// The zone is a constant offset, so 23:30 UTC reads 07:30 on the next day and timestamp 0 reads
// 08:00:00. The largest timestamp guards against wrap-around: it is 18446744073 whole seconds,
// 84873 s into its UTC day (23:34:33), hence 07:34:33. Adding eight hours in nanoseconds first
// would overflow 64 bits and give 07:59:59.
TEST(TapeTime, FixedZoneEightHoursAheadOfUtc) {
    const struct {
        std::uint64_t ts_ns;
        const char* expected;
    } rows[] = {
        {k2330UtcNanos, "07:30:00"},
        {k2330UtcNanos + 999'999'999, "07:30:00"},  // seconds are cut, not rounded
        {k2330UtcNanos - 1'000'000'000, "07:29:59"},
        {0, "08:00:00"},
        {UINT64_MAX, "07:34:33"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(tape_time_of_day(r.ts_ns), r.expected) << r.ts_ns;
}

// An id with no entry in asset_names falls back to "#" and the number, so 77 reads "#77".
TEST(TapeSymbol, TheWholeNameOrTheId) {
    DashboardData d;
    d.asset_names = {{1, "Friday duel"}, {2, "中文"}, {5, ""}};
    const struct {
        std::uint64_t id;
        const char* expected;
    } rows[] = {
        {1, "Friday duel"},
        {2, "中文"},
        {5, ""},
        {77, "#77"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(tape_symbol(d, r.id), r.expected) << r.id;
}

class FillTape : public ::testing::Test {
  protected:
    // Appends at the back, so the order of calls is the age order the tape relies on: the last
    // fill added is drawn on top. Side 0 is drawn as B and 1 as S; liquidity 1 as MKR and 2 as
    // TKR. The fixed price 123'450 carries four implied decimals and reads 12.345.
    void add_fill(std::uint64_t asset, std::uint64_t qty, std::uint8_t side = 0,
                  std::uint8_t liquidity = 1, std::uint64_t ts = k2330UtcNanos) {
        // Held until the function returns, so the lock is free again before draw() hands the state
        // to the widget.
        const auto lock = state.write_lock();
        state.data().fills.push_back({.user_id = 1,
                                      .asset_id = asset,
                                      .side = side,
                                      .liquidity = liquidity,
                                      .quantity = qty,
                                      .price = 123'450,
                                      .ts_ns = ts});
    }
    // Side 1 makes these trades read S, and the price differs from that of add_fill (9.9 against
    // 12.345), so a row shows which list it came from.
    void add_trade(std::uint64_t asset, std::uint64_t qty) {
        const auto lock = state.write_lock();
        state.data().trades.push_back({.price = 99'000,
                                       .quantity = qty,
                                       .asset_id = asset,
                                       .ts_ns = k2330UtcNanos,
                                       .side = 1});
    }
    // The buffer is 50 cells wide; the border takes a column on either side and two rows, leaving
    // 48 cells by h - 2 lines.
    term::Buffer draw(std::uint16_t h, PanelFocus focus = {}) {
        term::Buffer buf(term::Rect{0, 0, 50, h});
        draw_fill_tape(buf, buf.area(), state, focus);
        return buf;
    }
    static std::string inner(const term::Buffer& buf, std::uint16_t y) {
        return cell_text(buf, 1, y, 48);
    }
    static std::string padded(std::string_view text) { return term::pad_right(text, 48); }

    DisplayReset reset;
    DashboardState state;
};

TEST_F(FillTape, OwnFillLineSpansAndColours) {
    put_names(state, 7, "ACME");
    add_fill(7, 5, 0, 1);
    add_fill(7, 12345678, 1, 2);
    // Height 5 leaves three inner rows for two fills; the second one added comes out on row 1.
    const term::Buffer buf = draw(5);
    const Palette p = palette();

    EXPECT_TRUE(buf.row_text(0).starts_with("╭ FILL TAPE ─"));
    EXPECT_EQ(inner(buf, 1), padded("07:30:00 ACME S 12345678 @    12.345 TKR"));
    EXPECT_EQ(inner(buf, 2), padded("07:30:00 ACME B        5 @    12.345 MKR"));
    // x counts buffer cells, one more than the offset in the inner text because of the border. The
    // quantity is right-aligned in eight cells, 17 to 24, so x = 24 hits the single digit 5; the
    // price ends at 36, so 33 falls inside it.
    const struct {
        std::uint16_t x, y;
        term::Color fg;
        bool bold;
    } cells[] = {
        {1, 2, p.muted, false},   // time
        {10, 2, p.info, false},   // symbol
        {15, 2, p.gain(), true},  // B
        {15, 1, p.loss(), true},  // S
        {24, 2, p.muted, false},  // quantity
        {26, 2, p.muted, false},  // @
        {33, 2, p.fg, false},     // price
        {38, 2, p.green, false},  // MKR
        {38, 1, p.warn, false},   // TKR
    };
    for (const auto& c : cells) {
        EXPECT_EQ(buf.at(c.x, c.y).fg, c.fg) << c.x << "," << c.y;
        EXPECT_EQ((buf.at(c.x, c.y).modifiers & term::mod::bold) != 0, c.bold) << c.x;
    }
}

TEST_F(FillTape, NewestMatchingFillsUpToTheInnerHeight) {
    put_names(state, 1, "ONE");
    put_names(state, 2, "TWO");
    for (std::uint64_t q = 1; q <= 3; ++q)
        add_fill(1, q);
    add_fill(2, 9);

    // Two inner rows for three matching fills: quantities 3 and 2 stay and the oldest, 1, drops
    // out. The newer fill of asset 2 must not use up a row.
    const term::Buffer focused = draw(4, focus_on(1));
    EXPECT_TRUE(inner(focused, 1).starts_with("07:30:00 ONE  B        3 @"))
        << screen_text(focused);
    EXPECT_TRUE(inner(focused, 2).starts_with("07:30:00 ONE  B        2 @"))
        << screen_text(focused);

    const term::Buffer all = draw(4);
    EXPECT_TRUE(inner(all, 1).starts_with("07:30:00 TWO  B        9 @")) << screen_text(all);
    EXPECT_TRUE(inner(all, 2).starts_with("07:30:00 ONE  B        3 @")) << screen_text(all);
}

TEST_F(FillTape, PublicTradesWhenNoOwnFillMatches) {
    put_names(state, 1, "ONE");
    add_fill(2, 9);
    add_trade(1, 40);
    add_trade(3, 50);
    // The own fill belongs to asset 2, so focus on asset 1 finds none and the tape turns to public
    // trades. The focus filters those too: the trade of asset 3 leaves row 2 blank.
    const term::Buffer buf = draw(5, focus_on(1));
    EXPECT_EQ(inner(buf, 1), padded("07:30:00 ONE  S       40 @       9.9 TRD"));
    EXPECT_EQ(buf.at(38, 1).fg, palette().info);
    EXPECT_EQ(inner(buf, 2), std::string(48, ' '));
}

TEST_F(FillTape, NoFillsAfterAnEmptyLine) {
    add_trade(3, 50);
    const term::Buffer buf = draw(5, focus_on(1));
    EXPECT_EQ(inner(buf, 1), std::string(48, ' '));
    EXPECT_TRUE(inner(buf, 2).starts_with("  No fills "));
    // x = 3 is the "N": one border cell, then the two leading spaces.
    EXPECT_EQ(buf.at(3, 2).fg, palette().muted);
}

TEST_F(FillTape, HeightTwoShowsOnlyTheBorder) {
    add_fill(1, 1);
    const term::Buffer buf = draw(2);
    std::string rule;
    for (int i = 0; i < 48; ++i)
        rule += "─";
    // substr counts bytes and "─" takes three in UTF-8, hence 37 * 3. The corner and title fill 12
    // cells, 37 dashes and the last corner make 50.
    EXPECT_EQ(buf.row_text(0), "╭ FILL TAPE " + rule.substr(0, 37 * 3) + "╮");
    EXPECT_EQ(buf.row_text(1), "╰" + rule + "╯");
}

TEST_F(FillTape, ChineseSwapsDirectionColoursAndKeepsWholeCharacters) {
    put_names(state, 1, "中文字");
    add_fill(1, 3, 1);
    // Switches the language outside `state`, so it has to come before draw() and before palette()
    // is read below.
    toggle_language();
    const term::Buffer buf = draw(4);
    EXPECT_TRUE(has_text(buf, "成交记录"));
    // Two cells a character, read whole: the row stays aligned behind it.
    EXPECT_TRUE(buf.row_text(1).starts_with("│07:30:00 中文字 S        3 @")) << screen_text(buf);
    const auto s = find_text(buf, "S ");
    ASSERT_TRUE(s);
    // Side 1 is a sell, drawn in loss() in the English test; here it must be green.
    EXPECT_EQ(buf.at(s->x, s->y).fg, palette().green);
}

// An arena's name is read whole where the panel has room, and gives way with an ellipsis
// (never cut silently) where it has not.
TEST_F(FillTape, LongNamesWholeWhereThereIsRoom) {
    put_names(state, 100'001, "Friday duel");
    add_fill(100'001, 5);
    // The full line needs 47 cells with this 11-cell name, so it just fits the 48 inside.
    const term::Buffer wide = draw(3);
    EXPECT_TRUE(inner(wide, 1).starts_with("07:30:00 Friday duel B        5 @"))
        << screen_text(wide);
    // Inner widths of 22, 28 and 34 cannot hold that line, so something has to give way; the price
    // must not.
    for (const std::uint16_t w : {24, 30, 36}) {
        term::Buffer narrow(term::Rect{0, 0, w, 3});
        draw_fill_tape(narrow, narrow.area(), state, PanelFocus{});
        const std::string line = cell_text(narrow, 1, 1, static_cast<std::uint16_t>(w - 2));
        EXPECT_TRUE(line.find("Friday duel") != std::string::npos ||
                    line.find("…") != std::string::npos)
            << w << ": " << line;
        EXPECT_NE(line.find("12.345"), std::string::npos) << "the price stays whole: " << line;
    }
}

}  // namespace
}  // namespace zx::tui
