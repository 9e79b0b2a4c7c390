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

constexpr std::uint16_t kFullWidths[] = {6, 5, 18, 9, 9, 9, 9, 8, 9, 7, 10, 9, 7};
// The inner width where NAME gets exactly its minimum of 18.
constexpr std::uint16_t kFullPanel =
    2 + std::accumulate(std::begin(kFullWidths), std::end(kFullWidths), 0) + 12;

enum Col : std::size_t { Id, Sym, Name, Life, Sess, Bid, Ask, Spread, Open, Ret, Vol, Amt, Trades };

std::uint16_t full_col_x(std::size_t col) {
    std::uint16_t x = 1;
    for (std::size_t i = 0; i < col; ++i)
        x = static_cast<std::uint16_t>(x + kFullWidths[i] + 1);
    return x;
}

// What `width` cells show for left-aligned text (wide characters take two).
std::string fit(std::string_view text, std::size_t width) {
    return std::string(text) + std::string(width - term::display_width(text), ' ');
}

class AssetList : public ::testing::Test {
  protected:
    term::Buffer draw(std::uint16_t w, std::uint16_t h, PanelFocus focus = {},
                      bool compact = false) {
        term::Buffer buf(term::Rect{0, 0, w, h});
        draw_asset_list(buf, buf.area(), state, focus, compact);
        return buf;
    }
    term::Buffer draw_full() { return draw(kFullPanel, 6); }
    // The text of a full-table cell of the first body row.
    std::string full_cell(const term::Buffer& buf, Col c, std::uint16_t row = 2) {
        return cell_text(buf, full_col_x(c), row, kFullWidths[c]);
    }
    // The colour of a full-table cell's last character (cells right-align).
    term::Color full_cell_fg(const term::Buffer& buf, Col c, std::uint16_t row = 2) {
        return buf.at(static_cast<std::uint16_t>(full_col_x(c) + kFullWidths[c] - 2), row).fg;
    }

    DisplayReset reset;
    DashboardState state;
};

TEST_F(AssetList, WaitsWithoutExchangeAssets) {
    const auto waiting = [&] {
        const term::Buffer buf = draw(60, 6);
        EXPECT_TRUE(buf.row_text(0).starts_with("╭ [1] ASSETS ─")) << buf.row_text(0);
        EXPECT_TRUE(buf.row_text(2).starts_with("│  Waiting for market data…")) << screen_text(buf);
        EXPECT_FALSE(has_text(buf, "SYM"));
        EXPECT_EQ(buf.at(3, 2).fg, palette().muted);
    };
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
    const std::vector<std::string> cells = {
        "    7",   "ACME",     "Acme Corporation", "TRADE",     "TRADE",    "  100.00", "   100.1",
        "    0.1", "   99.00", " +1.06%",          "     1234", "    1000", "     7"};
    std::string expected = "│";
    for (std::size_t i = 0; i < cells.size(); ++i)
        expected += term::pad_right(cells[i], kFullWidths[i]) + (i + 1 < cells.size() ? " " : "");
    expected += "│";
    EXPECT_EQ(buf.row_text(2), expected);

    std::string header = "│";
    const char* titles[] = {"  ID",       "SYM",      "NAME",     "LIFECYCLE", "SESSION",
                            "     BID",   "     ASK", "  SPREAD", "    OPEN",  "    RET",
                            "       VOL", "     AMT", " TRADES"};
    for (std::size_t i = 0; i < std::size(titles); ++i)
        header +=
            term::pad_right(titles[i], kFullWidths[i]) + (i + 1 < std::size(titles) ? " " : "");
    EXPECT_EQ(buf.row_text(1), header + "│");

    const Palette p = palette();
    EXPECT_EQ(buf.at(2, 1).fg, p.accent);
    EXPECT_EQ(buf.at(full_col_x(Sym), 2).fg, p.info);
    EXPECT_TRUE(buf.at(full_col_x(Sym), 2).modifiers & term::mod::bold);
    EXPECT_EQ(full_cell_fg(buf, Id), p.muted);
    EXPECT_EQ(full_cell_fg(buf, Bid), p.green);
    EXPECT_EQ(full_cell_fg(buf, Ask), p.red);
    EXPECT_EQ(full_cell_fg(buf, Open), p.warn);
    EXPECT_EQ(full_cell_fg(buf, Ret), p.green);
    EXPECT_EQ(full_cell_fg(buf, Trades), p.muted);
    EXPECT_EQ(buf.at(full_col_x(Life), 2).fg, p.green);
    EXPECT_EQ(buf.at(full_col_x(Vol), 2).bg, p.bg);
}

TEST_F(AssetList, SpreadColourFollowsBasisPoints) {
    const Palette p = palette();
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
        EXPECT_EQ(full_cell(buf, Spread), term::pad_left(r.text, 7) + " ") << r.bid;
        EXPECT_EQ(full_cell_fg(buf, Spread), r.colour) << r.bid;
    }
}

TEST_F(AssetList, MissingOrCrossedQuotes) {
    put_open(state, 1, 1'000'000);
    put_quote(state, 1, 0, 1'000'000);
    term::Buffer buf = draw_full();
    EXPECT_EQ(full_cell(buf, Bid), "       — ");
    EXPECT_EQ(full_cell(buf, Ask), "  100.00 ");
    EXPECT_EQ(full_cell(buf, Ret), "      —");
    EXPECT_EQ(full_cell_fg(buf, Ret), palette().muted);
    buf = draw(70, 6, {}, true);
    EXPECT_TRUE(buf.row_text(2).ends_with("        —       —    100.00        —│"))
        << buf.row_text(2);

    // A crossed book keeps its mid and return; only the spread goes.
    put_quote(state, 1, 1'010'000, 1'000'000);
    buf = draw_full();
    EXPECT_EQ(full_cell(buf, Ret), " +0.50%");
    EXPECT_EQ(full_cell(buf, Spread), "      — ");
    buf = draw(70, 6, {}, true);
    EXPECT_TRUE(buf.row_text(2).ends_with("   100.50       —    100.00   +0.50%│"))
        << buf.row_text(2);

    // No open price (or no reference record at all): no return either.
    put_quote(state, 2, 990'000, 1'000'000);
    buf = draw_full();
    EXPECT_EQ(full_cell(buf, Open, 3), "       — ");
    EXPECT_EQ(full_cell(buf, Ret, 3), "      —");
}

TEST_F(AssetList, CountsAndTurnover) {
    const struct {
        std::uint64_t amount, volume, trades_a, trades_b;
        const char* amt;  // the cells as drawn
        const char* vol;
        const char* trades;
    } rows[] = {
        {0, 0, 0, 0, "       — ", "        — ", "     — "},
        {9'996'000, 5, 1, 0, "    1000 ", "        5 ", "     1 "},
        {10'000'000, 5, 0, 2, "    1.0K ", "        5 ", "     2 "},
        {10'000'000'000, 5, 1, 1, "    1.0M ", "        5 ", "     2 "},
        // Counters near the top of 64 bits add up without wrapping to zero (the
        // 20-digit sum is then clipped by the column).
        {1, UINT64_MAX, UINT64_MAX, 1, "       0 ", "1844674407", "1844674"},
    };
    for (const auto& r : rows) {
        BookRecord b = book_of(1, {}, {});
        b.amount = r.amount;
        b.volume = r.volume;
        b.trades_a = r.trades_a;
        b.trades_b = r.trades_b;
        put_book(state, b);
        const term::Buffer buf = draw_full();
        EXPECT_EQ(full_cell(buf, Amt), r.amt) << r.amount;
        EXPECT_EQ(full_cell(buf, Vol), r.vol) << r.volume;
        EXPECT_EQ(full_cell(buf, Trades), r.trades) << r.trades_a;
    }
}

TEST_F(AssetList, ChineseSwapsDirectionColoursOnly) {
    put_quote(state, 1, 999'900, 1'000'100);  // 2 bps
    put_open(state, 1, 900'000);
    {
        const auto lock = state.write_lock();
        state.data().books[1].session_state = 4;
    }
    toggle_language();
    const Palette p = palette();
    const term::Buffer buf = draw_full();
    EXPECT_EQ(full_cell_fg(buf, Bid), p.red);
    EXPECT_EQ(full_cell_fg(buf, Ask), p.green);
    EXPECT_EQ(full_cell_fg(buf, Spread), p.red);
    EXPECT_EQ(full_cell_fg(buf, Ret), p.red);
    // Phase colours do not swap; headers stay in English.
    EXPECT_EQ(full_cell(buf, Life), fit("交易", 9));
    EXPECT_EQ(buf.at(full_col_x(Life), 2).fg, p.green);
    EXPECT_TRUE(buf.row_text(1).starts_with("│  ID   SYM   NAME")) << buf.row_text(1);
    EXPECT_TRUE(buf.row_text(0).starts_with("╭ [1] 资产 ")) << buf.row_text(0);
}

TEST_F(AssetList, CompactRowAndNameShortening) {
    const struct {
        const char* name;
        const char* shown;
    } rows[] = {
        {"ABCDEFGHIJKL", "ABCDEFGHIJKL"},   // 12 bytes: whole
        {"ABCDEFGHIJKLM", "ABCDEFGHIJK…"},  // 13 bytes
        {"中文名字很长", "中文名…"},        // 18 bytes: 11 falls inside the fourth character
        {"ab中文字符", "ab中文字…"},        // byte 11 ends a character
    };
    put_quote(state, 3, 1'000'000, 1'001'000);
    put_open(state, 3, 1'000'000);
    for (const auto& r : rows) {
        put_names(state, 3, "XYZ", r.name);
        const term::Buffer buf = draw(80, 6, {}, true);
        // NAME takes what the fixed columns leave: 78 - 6 spaces - 47 = 25.
        EXPECT_EQ(cell_text(buf, 7, 2, 25), fit(r.shown, 25)) << r.name;
    }
    const term::Buffer buf = draw(80, 6, {}, true);
    EXPECT_EQ(buf.row_text(1),
              "│SYM   NAME                      SESSION         MID      SPR     OPEN     RET │");
    EXPECT_EQ(buf.row_text(2),
              "│XYZ   ab中文字…                 —            100.05     0.1    100.00   +0.05%│");
}

TEST_F(AssetList, HighlightedRowScrollsIntoView) {
    for (std::uint64_t id = 1; id <= 30; ++id)
        put_quote(state, id, 1'000'000, 1'001'000);
    const Palette p = palette();
    term::Buffer buf = draw(kFullPanel, 10);  // header and seven rows
    EXPECT_EQ(full_cell(buf, Id), "    1 ");
    for (std::uint16_t y = 2; y < 9; ++y)
        EXPECT_EQ(buf.at(5, y).bg, p.bg);

    PanelFocus focus;
    focus.asset_id = 25;
    buf = draw(kFullPanel, 10, focus);
    EXPECT_EQ(full_cell(buf, Id, 8), "   25 ");  // scrolled just far enough
    EXPECT_EQ(buf.at(5, 8).bg, p.selection);
    EXPECT_EQ(buf.at(5, 8).fg, p.fg);
    EXPECT_EQ(buf.at(5, 7).bg, p.bg);

    focus.asset_id = 99;  // not listed: no highlight, no scrolling
    buf = draw(kFullPanel, 10, focus);
    EXPECT_EQ(full_cell(buf, Id), "    1 ");
}

TEST(PhaseCells, LabelsAndColoursPerCode) {
    DisplayReset reset;
    const Palette p = palette();
    const term::Color magenta = term::Color::named(term::Named::Magenta);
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
