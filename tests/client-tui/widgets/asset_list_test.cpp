/*
 * Checks the asset table in its full and compact forms, from which assets are listed to the text,
 * colour and position of single cells. The fixture's draw() builds a model from the state under a
 * read lock, draws it, and then works out the column positions from the same model and area. The
 * cell helpers read through those stored positions, so they fit the latest draw and a buffer must
 * be read before the layout changes. The last test bypasses the table and checks the phase labels
 * and colours directly, code by code.
 */
#include "client-tui/ui/widgets/asset_list.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "client-tui/ui/theme.hpp"
#include "term/text.hpp"
#include "tests/client-tui/fixtures.hpp"
#include "tests/client-tui/widgets/screen_helpers.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;

// Wide enough for every column of the full table at its usual width.
constexpr std::uint16_t kFullPanel = 121;

// These are indexes into cols and must follow the column order of the full table. They are
// unscoped so that they convert to std::size_t without a cast.
enum Col : std::size_t { Id, Sym, Name, Life, Sess, Bid, Ask, Spread, Open, Ret, Vol, Amt, Trades };
// The same for the compact table, where MID replaces BID and ASK. An index from one enum reads the
// wrong column after a draw in the other form.
enum CCol : std::size_t { CSym, CName, CSess, CMid, CSpr, COpen, CRet };

class AssetList : public ::testing::Test {
  protected:
    term::Buffer draw(std::uint16_t w, std::uint16_t h, PanelFocus focus = {},
                      bool compact = false) {
        term::Buffer buf(term::Rect{0, 0, w, h});
        AssetListModel m;
        {
            // The lock covers the building of the model and is released before drawing, which
            // works from the model alone.
            const auto lock = state.read_lock();
            m = asset_list_model(state.data(), focus, compact, body_rows(buf.area()),
                                 std::chrono::steady_clock::now());
        }
        draw_asset_list(buf, buf.area(), m);
        // inner(1) takes off the border, matching the area the table occupies inside the panel.
        // Each draw overwrites cols, so in a test that mixes full and compact draws the checks
        // must directly follow their own draw.
        cols = column_layout(asset_table(m), buf.area().inner(1));
        return buf;
    }
    term::Buffer draw_full() { return draw(kFullPanel, 6); }
    // A cell of a body row (the first by default), without its padding.
    std::string cell(const term::Buffer& buf, std::size_t c, std::uint16_t row = 2) {
        return cell_of(buf, cols, c, row);
    }
    term::Color cell_colour(const term::Buffer& buf, std::size_t c, std::uint16_t row = 2) {
        return cell_fg(buf, cols, c, row);
    }

    DisplayReset reset;
    DashboardState state;
    std::vector<ColumnAt> cols;
};

TEST_F(AssetList, WaitsWithoutExchangeAssets) {
    const auto waiting = [&] {
        const term::Buffer buf = draw(60, 6);
        EXPECT_TRUE(buf.row_text(0).starts_with("╭ [1] ASSETS ─")) << buf.row_text(0);
        EXPECT_TRUE(buf.row_text(2).starts_with("│  Waiting for market data…")) << screen_text(buf);
        EXPECT_FALSE(has_text(buf, "SYM"));
        EXPECT_EQ(buf.at(3, 2).fg, palette().muted);
    };
    // The same check runs three times: on an empty state, with only an arena asset quoted, and
    // with asset 5 quoted but claimed as an arena's market asset. The last two hold data, yet the
    // table must still count as empty.
    waiting();
    put_quote(state, kArenaAssetIdMin, 1, 2);  // arena assets never list
    waiting();
    put_quote(state, 5, 1, 2);
    {
        const auto lock = state.write_lock();
        ArenaRow arena;
        arena.arena_id = 1;
        arena.market_asset_id = 5;
        state.data().arenas.push_back(arena);
    }
    waiting();
}

TEST_F(AssetList, FullRowShowsEveryCell) {
    BookRecord book = book_of(7, {{1'000'000, 3}}, {{1'001'000, 4}});
    book.session_state = 4;
    book.volume = 1234;
    book.amount = 9'996'000;
    book.trades_a = 3;
    book.trades_b = 4;
    put_book(state, book);
    put_names(state, 7, "ACME", "Acme Corporation");
    put_open(state, 7, 990'000);

    const term::Buffer buf = draw_full();
    // The mid is (1'000'000 + 1'001'000) / 2 = 1'000'500, which against the open of 990'000 gives
    // +1.06%. The amount is 9'996'000 / 10'000 = 999.6, rounded to 1000, and TRADES adds both
    // counters, 3 + 4 = 7. Volume is a plain count and is not scaled.
    const std::vector<std::string> cells = {
        "7",   "ACME",  "Acme Corporation", "TRADE", "TRADE", "100.00", "100.1",
        "0.1", "99.00", "+1.06%",           "1234",  "1000",  "7"};
    for (std::size_t i = 0; i < cells.size(); ++i)
        EXPECT_EQ(cell(buf, i), cells[i]) << "column " << i;
    const char* titles[] = {"ID",     "SYM",  "NAME", "LIFECYCLE", "SESSION", "BID",   "ASK",
                            "SPREAD", "OPEN", "RET",  "VOL",       "AMT",     "TRADES"};
    for (std::size_t i = 0; i < std::size(titles); ++i)
        EXPECT_EQ(cell(buf, i, 1), titles[i]);
    // Numbers and their headers share a right edge; text and its header a left one.
    EXPECT_TRUE(buf.row_text(1).starts_with("│   ID SYM   NAME               LIFECYCLE"));
    EXPECT_TRUE(buf.row_text(2).starts_with("│    7 ACME  Acme Corporation   TRADE    "));

    const Palette p = palette();
    EXPECT_EQ(buf.at(2, 1).fg, p.accent);
    EXPECT_EQ(cell_colour(buf, Sym), p.info);
    EXPECT_TRUE(buf.at(cols[Sym].x, 2).modifiers & term::mod::bold);
    EXPECT_EQ(cell_colour(buf, Id), p.muted);
    EXPECT_EQ(cell_colour(buf, Bid), p.green);
    EXPECT_EQ(cell_colour(buf, Ask), p.red);
    EXPECT_EQ(cell_colour(buf, Open), p.warn);
    EXPECT_EQ(cell_colour(buf, Ret), p.green);
    EXPECT_EQ(cell_colour(buf, Trades), p.muted);
    EXPECT_EQ(cell_colour(buf, Life), p.green);
    EXPECT_EQ(buf.at(cols[Vol].x, 2).bg, p.bg);
}

TEST_F(AssetList, SpreadColourFollowsBasisPoints) {
    const Palette p = palette();
    // The mid is 1'000'000 in the first four rows, so the raw difference divided by 100 is the
    // spread in basis points: 400 gives 4 and 1'998 gives 19.98. Both limits belong to the worse
    // colour: exactly 5 turns to warn and exactly 20 to red.
    const struct {
        std::uint64_t bid, ask;
        const char* text;
        term::Color colour;
    } rows[] = {
        {999'800, 1'000'200, "0.04", p.green},   // 4 bps
        {999'750, 1'000'250, "0.05", p.warn},    // exactly 5 bps
        {999'001, 1'000'999, "0.1998", p.warn},  // just under 20
        {999'000, 1'001'000, "0.2", p.red},      // exactly 20 bps
        {1'000'000, 1'000'000, "—", p.muted},    // locked
        {1'000'100, 1'000'000, "—", p.muted},    // crossed
        {0, 1'000'000, "—", p.muted},            // no bid: no spread either
    };
    for (const auto& r : rows) {
        put_quote(state, 1, r.bid, r.ask);
        const term::Buffer buf = draw_full();
        EXPECT_EQ(cell(buf, Spread), r.text) << r.bid;
        EXPECT_EQ(cell_colour(buf, Spread), r.colour) << r.bid;
    }
}

TEST_F(AssetList, MissingOrCrossedQuotes) {
    put_open(state, 1, 1'000'000);
    // A bid of 0 means there is no bid. Without both sides there is no mid, and so no return, even
    // though an open price is known.
    put_quote(state, 1, 0, 1'000'000);
    term::Buffer buf = draw_full();
    EXPECT_EQ(cell(buf, Bid), "—");
    EXPECT_EQ(cell(buf, Ask), "100.00");
    EXPECT_EQ(cell(buf, Ret), "—");
    EXPECT_EQ(cell_colour(buf, Ret), palette().muted);
    // This draw switches cols to the compact layout, so the checks below use the CCol indexes
    // until the next full draw.
    buf = draw(70, 6, {}, true);
    EXPECT_EQ(cell(buf, CMid), "—");
    EXPECT_EQ(cell(buf, CSpr), "—");
    EXPECT_EQ(cell(buf, COpen), "100.00");
    EXPECT_EQ(cell(buf, CRet), "—");

    // A crossed book keeps its mid and return; only the spread goes.
    put_quote(state, 1, 1'010'000, 1'000'000);
    buf = draw_full();
    // The mid of 1'010'000 and 1'000'000 is 1'005'000, half a percent above the open of 1'000'000.
    EXPECT_EQ(cell(buf, Ret), "+0.50%");
    EXPECT_EQ(cell(buf, Spread), "—");
    buf = draw(70, 6, {}, true);
    EXPECT_EQ(cell(buf, CMid), "100.50");
    EXPECT_EQ(cell(buf, CSpr), "—");
    EXPECT_EQ(cell(buf, CRet), "+0.50%");

    // No open price (or no reference record at all): no return either.
    put_quote(state, 2, 990'000, 1'000'000);
    buf = draw_full();
    // Row 3 is the second body row, where asset 2 sits below asset 1.
    EXPECT_EQ(cell(buf, Open, 3), "—");
    EXPECT_EQ(cell(buf, Ret, 3), "—");
}

TEST_F(AssetList, CountsAndTurnover) {
    // Amounts are divided by 10'000 before they are shortened: 10'000'000 is 1'000 and prints as
    // 1.0K, while 9'996'000 rounds to 1000 and keeps its plain form. A zero shows a dash, but an
    // amount of 1 is not zero and rounds to "0". In the last row UINT64_MAX + 2 wraps to 1.
    const struct {
        std::uint64_t amount, volume, trades_a, trades_b;
        const char* amt;
        const char* vol;
        const char* trades;
    } rows[] = {
        {0, 0, 0, 0, "—", "—", "—"},
        {9'996'000, 5, 1, 0, "1000", "5", "1"},
        {10'000'000, 5, 0, 2, "1.0K", "5", "2"},
        {10'000'000'000, 5, 1, 1, "1.0M", "5", "2"},
        // Every figure shows whole, however wide; the trade counters add up the way the
        // volume and turnover halves do, wrapping at 64 bits.
        {1, UINT64_MAX, UINT64_MAX, 2, "0", "18446744073709551615", "1"},
    };
    for (const auto& r : rows) {
        BookRecord b = book_of(1, {}, {});
        b.amount = r.amount;
        b.volume = r.volume;
        b.trades_a = r.trades_a;
        b.trades_b = r.trades_b;
        put_book(state, b);
        const term::Buffer buf = draw_full();
        EXPECT_EQ(cell(buf, Amt), r.amt) << r.amount;
        EXPECT_EQ(cell(buf, Vol), r.vol) << r.volume;
        EXPECT_EQ(cell(buf, Trades), r.trades) << r.trades_a;
    }
}

TEST_F(AssetList, ChineseSwapsDirectionColoursOnly) {
    put_quote(state, 1, 999'900, 1'000'100);  // 2 bps
    put_open(state, 1, 900'000);
    {
        const auto lock = state.write_lock();
        // Phase 4 is drawn in green, which makes it a useful control: the direction colours below
        // must swap while this one stays.
        state.data().books[1].session_state = 4;
    }
    toggle_language();
    const Palette p = palette();
    const term::Buffer buf = draw_full();
    EXPECT_EQ(cell_colour(buf, Bid), p.red);
    EXPECT_EQ(cell_colour(buf, Ask), p.green);
    // A 2 bps spread is in the best band and the mid of 1'000'000 is above the open of 900'000, so
    // both cells would be green in English.
    EXPECT_EQ(cell_colour(buf, Spread), p.red);
    EXPECT_EQ(cell_colour(buf, Ret), p.red);
    // Phase colours do not swap; headers stay in English.
    EXPECT_EQ(cell(buf, Life), "交易");
    EXPECT_EQ(cell_colour(buf, Life), p.green);
    EXPECT_TRUE(buf.row_text(1).starts_with("│   ID SYM   NAME")) << buf.row_text(1);
    EXPECT_TRUE(buf.row_text(0).starts_with("╭ [1] 资产 ")) << buf.row_text(0);
}

// A name is cut only when its column is narrower than the name: at 80 cells every name shows
// whole and the figures follow it; where the column is 12 cells (the overview's at 80x24)
// a longer one ends in "…".
TEST_F(AssetList, CompactNamesWholeWhenTheyFitCutWhenNot) {
    // In 12 cells a cut name keeps 11 for text and one for the ellipsis. The Chinese name takes 14
    // cells whole; five characters fill 10, and a sixth would fill 12 and leave no room for the
    // ellipsis, so the result is 11 cells wide.
    const struct {
        const char* name;
        const char* in_12;
    } rows[] = {
        {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},
        {"ABCDEFGHIJKLM", "ABCDEFGHIJK…"},
        {"中文名字很长的", "中文名字很…"},  // wide characters: cut by the cells they take
    };
    put_quote(state, 3, 1'000'000, 1'001'000);
    put_open(state, 3, 1'000'000);
    for (const auto& r : rows) {
        put_names(state, 3, "XYZ", r.name);
        term::Buffer buf = draw(80, 6, {}, true);
        EXPECT_EQ(cell(buf, CName), r.name);
        EXPECT_EQ(cols[CName].width, std::max<std::size_t>(term::display_width(r.name), 8));
        // The panel that leaves NAME 12 cells.
        std::uint16_t w = 80;
        // The comma runs draw() for its effect on cols and then tests the new width. The search
        // narrows the panel one cell at a time and stops at 40 at the latest, so the assertion
        // below catches a width that was not found. A name of exactly 12 cells stops it at once,
        // at 80.
        while (w > 40 && (draw(w, 6, {}, true), cols[CName].width != 12))
            --w;
        buf = draw(w, 6, {}, true);
        ASSERT_EQ(cols[CName].width, 12) << r.name;
        EXPECT_EQ(cell(buf, CName), r.in_12) << r.name << " at " << w;
    }
    const term::Buffer buf = draw(80, 6, {}, true);
    EXPECT_EQ(buf.row_text(2),
              "│XYZ   中文名字很长的 —            100.05    0.1   100.00  +0.05%              │")
        << "the figures beside the name, the spare width at the right";
}

TEST_F(AssetList, HighlightedRowScrollsIntoView) {
    for (std::uint64_t id = 1; id <= 30; ++id)
        put_quote(state, id, 1'000'000, 1'001'000);
    const Palette p = palette();
    // Of the ten rows, two are border and one is the header, which leaves rows 2 to 8 for assets.
    term::Buffer buf = draw(kFullPanel, 10);  // header and seven rows
    EXPECT_EQ(cell(buf, Id), "1");
    for (std::uint16_t y = 2; y < 9; ++y)
        EXPECT_EQ(buf.at(5, y).bg, p.bg);

    PanelFocus focus;
    focus.asset_id = 25;
    buf = draw(kFullPanel, 10, focus);
    // The focused asset lands on the last body row, so the seven visible ids are 19 to 25.
    EXPECT_EQ(cell(buf, Id, 8), "25");  // scrolled just far enough
    EXPECT_EQ(buf.at(5, 8).bg, p.selection);
    EXPECT_EQ(buf.at(5, 8).fg, buf.at(5, 7).fg) << "cells keep their own colours";
    EXPECT_EQ(buf.at(5, 7).bg, p.bg);

    // The list the arrows move marks its selected row in the first cell.
    focus.moves = Moves::Markets;
    buf = draw(kFullPanel, 10, focus);
    EXPECT_EQ(buf.at(1, 8).sym(), "▶");
    EXPECT_EQ(buf.at(1, 7).sym(), " ");

    focus.asset_id = 99;  // not listed: no highlight, no scrolling
    buf = draw(kFullPanel, 10, focus);
    EXPECT_EQ(cell(buf, Id), "1");
}

TEST(PhaseCells, LabelsAndColoursPerCode) {
    DisplayReset reset;
    const Palette p = palette();
    const term::Color magenta = term::Color::named(term::Named::Magenta);
    // Codes 3 to 6 share the lifecycle label TRADE and are told apart by colour and by the session
    // column, which has a label for codes 3 to 6 and 9 and a dash for the rest. Codes 10 and 255
    // stand for values outside the known range and must give "?" instead of failing.
    const struct {
        std::uint8_t code;
        const char* life;
        term::Color life_colour;
        const char* trading;
        term::Color trading_colour;
    } rows[] = {
        {0, "BOOT", p.muted, "—", p.muted},        {1, "BANK", p.warn, "—", p.muted},
        {2, "SETTLED", p.info, "—", p.muted},      {3, "TRADE", p.warn, "BOOKONLY", p.warn},
        {4, "TRADE", p.green, "TRADE", p.green},   {5, "TRADE", p.red, "SUSPENDED", p.red},
        {6, "TRADE", magenta, "AUCTION", magenta}, {7, "CLOSED", p.muted, "—", p.muted},
        {8, "SHUTDOWN", p.muted, "—", p.muted},    {9, "START", p.info, "START", p.info},
        {10, "?", p.muted, "—", p.muted},          {255, "?", p.muted, "—", p.muted},
    };
    for (const auto& r : rows) {
        // The cast makes a failure message print the code as a number, since a std::uint8_t would
        // be streamed as a character.
        EXPECT_EQ(lifecycle_cell(r.code).text, r.life) << int(r.code);
        EXPECT_EQ(lifecycle_cell(r.code).color, r.life_colour) << int(r.code);
        EXPECT_EQ(trading_cell(r.code).text, r.trading) << int(r.code);
        EXPECT_EQ(trading_cell(r.code).color, r.trading_colour) << int(r.code);
    }
    toggle_language();
    EXPECT_EQ(trading_cell(6).text, "集合竞价");
    EXPECT_EQ(trading_cell(5).color, p.red);  // phases never swap colours
}

}  // namespace
}  // namespace zx::tui
