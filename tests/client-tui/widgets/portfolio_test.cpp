/*
 * Checks the portfolio panel from stored holdings to drawn cells, and the valuation behind it
 * without a screen. The fixture fills a DashboardState with holdings, quotes and open prices; draw
 * then builds a model under the read lock, paints it, and records where each column lies. The
 * colour and cell lookups need those columns, so draw has to run first. Amounts and prices are
 * fixed point with four decimals, so a stored 20'000'000 reads 2.00 K. The PortfolioValue tests
 * cover missing prices and sums that must stick at the 64-bit limits.
 */
#include "client-tui/ui/widgets/portfolio.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "client-tui/ui/theme.hpp"
#include "term/text.hpp"
#include "tests/client-tui/fixtures.hpp"
#include "tests/client-tui/widgets/screen_helpers.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;

PanelFocus focus_on(std::uint64_t asset) {
    PanelFocus f;
    f.asset_id = asset;
    return f;
}

constexpr std::uint64_t kBank = 500;

// Indexes into cols, in the order the table lists its columns, so a column added or moved in the
// table must be matched here. The enum is unscoped so that its values work as indexes without a
// cast.
enum Col : std::size_t { Asset, Cash, FrznCash, Inv, FrznInv, Now, Start, Ret };

class Portfolio : public ::testing::Test {
  protected:
    // Holdings and names go in under one write lock, released when the constructor ends; the put_
    // helpers in SetUp take a lock of their own. Asset 2 gets no name and is therefore drawn by
    // its number, as #2.
    Portfolio() {
        const auto lock = state.write_lock();
        DashboardData& d = state.data();
        d.bank_asset_id = kBank;
        d.portfolio_assets = {1, 2, kBank};
        d.asset_names = {{kBank, "BANK"}, {1, "ACME"}, {3, "ZED"}};
        // Listed in id order; the cash asset must still come first.
        d.portfolios[1] = {.asset_id = 1,
                           .cash = 0,
                           .inventory = 10,
                           .frozen_cash = 30'000,
                           .frozen_inventory = 2,
                           .initial_cash = 0,
                           .initial_inventory = 10};
        // A raw -5'000 is -0.50. With no units held, the value is just the cash, so the missing
        // mid of asset 2 does no harm until a test gives it inventory.
        d.portfolios[2] = {.asset_id = 2, .cash = -5'000};
        d.portfolios[3] = {.asset_id = 3, .cash = 77'000'000};  // not the session's asset
        d.portfolios[kBank] = {.asset_id = kBank,
                               .cash = 20'000'000,
                               .inventory = 500,
                               .initial_cash = 20'000'000,
                               .initial_inventory = 500};
        // Valuing comes after the rows are filled in. A later change to a holding or a price needs
        // a new valuation, which put_quote and put_open do for their asset.
        revalue_holdings(d);
    }
    void SetUp() override {
        put_quote(state, 1, 99'000, 101'000);  // mid 10.0
        put_open(state, 1, 80'000);            // open 8.0
        put_quote(state, 2, 0, 101'000);       // no mid
        put_quote(state, kBank, 1, 3);         // ignored: the cash asset is worth 1.0
        put_open(state, kBank, 50'000);
    }
    // The default height of 9 leaves six body rows, enough for three holdings, the rule and the
    // total with one to spare. Heights up to 3 give a room of 0, since the unsigned subtraction
    // would otherwise wrap to a huge count.
    term::Buffer draw(PanelFocus focus = {}, std::uint16_t h = 9) {
        term::Buffer buf(term::Rect{0, 0, 86, h});
        PortfolioModel m;
        {
            const auto lock = state.read_lock();
            // The table's body: the panel less its border and header.
            const std::size_t room = h > 3 ? h - 3u : 0u;
            m = portfolio_model(state.data(), focus, std::chrono::steady_clock::now(), room);
        }
        draw_portfolio(buf, buf.area(), m);
        // The table lies inside the border, hence inner(1). With the full area the columns would
        // start one cell too far left and the widths would be shared out over two cells too many.
        cols = column_layout(portfolio_table(m), buf.area().inner(1));
        return buf;
    }
    std::vector<ColumnAt> cols;

    DisplayReset reset;
    DashboardState state;
};

// Frozen amounts are shown but not added to the value: ACME has 3.00 of frozen cash and 2 frozen
// units, and P(t) is still exactly 10 x 10.0 = 100.00.
TEST_F(Portfolio, CashAssetFirstThenIdsWithSeparatorAndTotal) {
    const term::Buffer buf = draw();
    EXPECT_TRUE(buf.row_text(0).starts_with("╭ PORTFOLIO ─")) << screen_text(buf);
    // Numbers sit under the right edge of their headers.
    EXPECT_EQ(buf.row_text(1),
              "│ASSET       CASH FRZN CASH      INV FRZN INV      P(t)      P(0)"
              "    R(t)            │");
    // The cash asset is valued at 1.0 now and at the start: 2000 + 500 x 1.0.
    EXPECT_EQ(buf.row_text(2),
              "│BANK      2.00 K         —      500        —    2.50 K    2.50 K"
              "  +0.00%            │");
    // 10 units at mid 10.0 now, at open 8.0 at the start.
    EXPECT_EQ(buf.row_text(3),
              "│ACME           —    3.00         10        2  100.00     80.00  "
              " +25.00%            │");
    // No name and a zero start value; nothing held, so no mid is needed for P(t).
    EXPECT_EQ(buf.row_text(4),
              "│#2       -0.50           —        —        —   -0.50      0.00  "
              "       —            │");
    // The rule spans the table.
    EXPECT_TRUE(buf.row_text(5).starts_with("│" + std::string() + "─────────────────────"));
    // P(t) is 2500 + 100 - 0.50 = 2599.50 and P(0) is 2500 + 80 + 0 = 2580, so R(t) is 19.50 /
    // 2580 = 0.76 %. The return comes from the two sums, not from the returns of the rows.
    EXPECT_EQ(buf.row_text(6),
              "│TOTAL                                           2.60 K    2.58 K"
              "  +0.76%            │");
    // Asset 3 has a name and a holding but is absent from portfolio_assets, which decides what is
    // listed and summed.
    EXPECT_FALSE(has_text(buf, "ZED"));
}

// A panel too short for every holding keeps the total whole and says what it left out.
TEST_F(Portfolio, ShortPanelKeepsTheTotalAndCountsTheRest) {
    // Height 7 leaves four body rows. The rule, the total and the count line take three, so only
    // BANK fits. The two holdings left out still count in the total, which reads the same as in
    // the full panel.
    const term::Buffer buf = draw({}, 7);
    EXPECT_TRUE(buf.row_text(2).starts_with("│BANK ")) << screen_text(buf);
    EXPECT_TRUE(buf.row_text(3).starts_with("│… 2 more ")) << screen_text(buf);
    EXPECT_TRUE(buf.row_text(4).starts_with("│─────")) << screen_text(buf);
    EXPECT_EQ(buf.row_text(5),
              "│TOTAL                                           2.60 K    2.58 K"
              "  +0.76%            │");
}

TEST_F(Portfolio, CellColours) {
    const term::Buffer buf = draw();
    const Palette p = palette();
    // Row 2 is BANK, 3 is ACME, 4 is asset 2 and 6 is the total. The frozen columns appear twice
    // because a dash and a number have different colours.
    const struct {
        Col col;
        std::uint16_t y;
        term::Color fg;
        bool bold;
    } cells[] = {
        {Asset, 1, p.accent, false},    // header
        {Asset, 2, p.info, true},       // symbol
        {Cash, 2, p.fg, false},         // cash
        {FrznCash, 2, p.muted, false},  // frozen cash dash
        {FrznCash, 3, p.alt, false},    // frozen cash
        {Inv, 2, p.fg, false},          // inventory
        {FrznInv, 2, p.muted, false},   // frozen inventory dash
        {FrznInv, 3, p.alt, false},     // frozen inventory
        {Now, 3, p.fg, false},          // P(t)
        {Start, 3, p.muted, false},     // P(0)
        {Ret, 2, p.muted, false},       // R(t) of zero
        {Ret, 3, p.gain(), false},      // R(t) up
        {Ret, 4, p.muted, false},       // R(t) dash
        {Asset, 6, p.accent, true},     // TOTAL
        {Now, 6, p.accent, true},      {Start, 6, p.accent, true}, {Ret, 6, p.gain(), false},
    };
    for (const auto& c : cells) {
        // Numbers are right aligned, so the left cells of a column can be padding, whose colour
        // proves nothing. The scan takes the first symbol that is not a space and falls back to
        // the left edge if the cell is blank.
        const std::uint16_t x = [&] {
            for (std::uint16_t x = cols[c.col].x; x < cols[c.col].x + cols[c.col].width; ++x) {
                if (buf.at(x, c.y).sym() != " ") return x;
            }
            return cols[c.col].x;
        }();
        EXPECT_EQ(buf.at(x, c.y).fg, c.fg) << c.col << "," << c.y;
        EXPECT_EQ((buf.at(x, c.y).modifiers & term::mod::bold) != 0, c.bold) << c.col << "," << c.y;
        EXPECT_EQ(buf.at(x, c.y).bg, p.bg);
    }
    EXPECT_EQ(buf.at(2, 5).fg, p.muted);  // the rule
}

// With one asset in focus the lines move up: the holding is in row 2, the rule in 3 and the total
// in 4, and the total covers that asset alone.
TEST_F(Portfolio, FocusShowsOneAssetAndItsTotal) {
    const term::Buffer buf = draw(focus_on(2));
    EXPECT_TRUE(buf.row_text(2).starts_with("│#2 ")) << screen_text(buf);
    EXPECT_TRUE(buf.row_text(3).starts_with("│───────"));
    // A start value below 1 leaves the total's return undefined too.
    EXPECT_EQ(cell_of(buf, cols, Now, 4), "-0.50");
    EXPECT_EQ(cell_of(buf, cols, Start, 4), "0.00");
    EXPECT_EQ(cell_of(buf, cols, Ret, 4), "—");
    EXPECT_FALSE(has_text(buf, "BANK"));
}

TEST_F(Portfolio, NoPortfolioDataInBothLanguages) {
    // Asset 3 has cash stored, yet it is not one of the session's assets, so the panel has nothing
    // to show. The language flips after each pass, and both passes expect the same words.
    for (int i = 0; i < 2; ++i) {
        const term::Buffer buf = draw(focus_on(3));
        EXPECT_TRUE(buf.row_text(0).starts_with("╭ PORTFOLIO ─"));
        EXPECT_TRUE(buf.row_text(2).starts_with("│  No portfolio data")) << screen_text(buf);
        EXPECT_EQ(buf.at(3, 2).fg, palette().muted);
        toggle_language();
    }
}

TEST_F(Portfolio, ChineseColoursAGainRed) {
    toggle_language();
    const term::Buffer buf = draw(focus_on(1));
    // The focus puts ACME, up 25 %, in row 2.
    EXPECT_EQ(cell_fg(buf, cols, Ret, 2), palette().red) << screen_text(buf);
}

// A holding at a price nobody knows has no value: a dash, never a sum made with a price of 0.
TEST(PortfolioValue, UnknownPricesGiveNoValue) {
    DashboardData d;
    d.books[1].best_ask = 101'000;  // one-sided: no mid
    d.asset_info[1].risk.reference_price = 80'000;
    // In the first row, 3 units at the open of 80'000 give a start of 240'000, while the one-sided
    // book leaves the present value empty. In the third, asset 2 has no open price for its 5
    // initial units, but its cash of 10 is still a known present value.
    const struct {
        const char* name;
        PortfolioRow row;
        std::optional<std::int64_t> now, start;
    } rows[] = {
        {"units held, no mid",
         {.asset_id = 1, .cash = 500, .inventory = 3, .initial_inventory = 3},
         std::nullopt,
         240'000},
        {"nothing held needs no price",
         {.asset_id = 1, .cash = 500, .initial_cash = 400},
         500,
         400},
        {"no open price", {.asset_id = 2, .cash = 10, .initial_inventory = 5}, 10, std::nullopt},
    };
    for (const auto& r : rows) {
        const HoldingValue v = value_holding(d, r.row);
        EXPECT_EQ(v.now, r.now) << r.name;
        EXPECT_EQ(v.start, r.start) << r.name;
        EXPECT_EQ(v.ret.has_value(), r.now && r.start) << r.name;
    }
}

TEST_F(Portfolio, AnUnknownValueLeavesTheTotalUnknown) {
    {
        const auto lock = state.write_lock();
        state.data().portfolios[2].inventory = 4;  // asset 2 has no mid
        // The inventory was written straight into the map, so the stored valuation is stale until
        // this call.
        revalue_holding(state.data(), 2);
    }
    const term::Buffer buf = draw();
    EXPECT_EQ(cell_of(buf, cols, Now, 4), "—");
    EXPECT_EQ(cell_of(buf, cols, Ret, 4), "—");
    EXPECT_EQ(cell_of(buf, cols, Now, 6), "—");
    // Asset 2 held no units at the start, so its start value is a known 0 and the sum of starts
    // stays at 2580. Only the present value, and the return built on it, are lost.
    EXPECT_EQ(cell_of(buf, cols, Start, 6), "2.58 K");
    EXPECT_EQ(cell_of(buf, cols, Ret, 6), "—");
}

// Both products leave the 64-bit range, one upwards and one downwards, and each must stop at its
// limit instead of changing sign. Adding the two quotes to find the mid would already overflow 64
// bits.
TEST(PortfolioValue, ExtremeHoldingsDoNotWrap) {
    DashboardData d;
    d.books[1].best_bid = UINT64_MAX;
    d.books[1].best_ask = UINT64_MAX;
    d.asset_info[1].risk.reference_price = 10'000;
    const PortfolioRow big{.asset_id = 1,
                           .cash = INT64_MAX,
                           .inventory = INT64_MAX,
                           .initial_cash = -1,
                           .initial_inventory = INT64_MIN};
    const HoldingValue v = value_holding(d, big);
    EXPECT_EQ(v.now, INT64_MAX);
    EXPECT_EQ(v.start, INT64_MIN);
    // Both values are known here, but a negative start is no base for a return.
    EXPECT_FALSE(v.ret);
}

TEST(PortfolioValue, TotalOfExtremeRowsStaysAtTheEdge) {
    DisplayReset reset;
    DashboardState state;
    {
        const auto lock = state.write_lock();
        DashboardData& d = state.data();
        // Each row alone is already held at INT64_MAX, so adding a second one would overflow. The
        // limit divided by 10'000 is about 922.34 T, the figure expected in the total.
        for (std::uint64_t id = 1; id <= 4; ++id) {
            d.portfolio_assets.insert(id);
            d.books[id].best_bid = UINT64_MAX;
            d.books[id].best_ask = UINT64_MAX;
            d.portfolios[id] = {.asset_id = id, .cash = INT64_MAX, .inventory = INT64_MAX};
        }
        revalue_holdings(d);
    }
    term::Buffer buf(term::Rect{0, 0, 86, 10});
    // This overload takes the read lock itself, which is why the block with the write lock has
    // closed before it.
    draw_portfolio(buf, buf.area(), state, PanelFocus{});
    const auto total = find_text(buf, "TOTAL");
    ASSERT_TRUE(total) << screen_text(buf);
    EXPECT_TRUE(buf.row_text(total->y).find(" 922.34 T ") != std::string::npos) << screen_text(buf);
}

}  // namespace
}  // namespace zx::tui
