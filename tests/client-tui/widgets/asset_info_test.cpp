/*
 * Renders the asset information panel into a buffer 40 cells wide and compares its text and
 * colours with fixed expectations. A test fills the dashboard state through the put helpers or
 * directly under a write lock, then draw() passes the asset id as the focus and body() strips the
 * frame and drops blank rows. Text is compared by line, but colours are read at fixed cells, so a
 * line added to the panel moves both. The number formatter for tick and lot sizes has its own
 * table at the end.
 */
#include "client-tui/ui/widgets/asset_info.hpp"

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

class AssetInfo : public ::testing::Test {
  protected:
    term::Buffer draw(std::uint64_t id, std::uint16_t h = 18) {
        term::Buffer buf(term::Rect{0, 0, 40, h});
        PanelFocus focus;
        focus.asset_id = id;
        draw_asset_info(buf, buf.area(), state, focus);
        return buf;
    }
    // The body rows, trailing spaces and borders removed.
    static std::vector<std::string> body(const term::Buffer& buf) {
        std::vector<std::string> out;
        for (std::uint16_t y = 1; y + 1 < buf.area().height; ++y) {
            std::string row = buf.row_text(y);
            row = row.substr(3, row.size() - 6);  // "│" is three bytes
            // On a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the whole
            // row is erased and the next line skips it.
            row.erase(row.find_last_not_of(' ') + 1);
            if (!row.empty()) out.push_back(row);
        }
        return out;
    }

    DisplayReset reset;
    DashboardState state;
};

TEST_F(AssetInfo, EveryLineOfAFullyDescribedAsset) {
    put_names(state, 7, "ACME", "Acme Corporation");
    BookRecord book = book_of(7, {}, {});
    book.session_state = 4;
    put_book(state, book);
    {
        const auto lock = state.write_lock();
        DashboardData& d = state.data();
        d.asset_details[7] = "Widgets";
        api::AssetSpec& spec = d.asset_info[7];
        spec.market_structure = {100, 250'000};
        spec.fees.maker = {2, api::FeeDirection::Rebate};
        spec.fees.taker = {5, api::FeeDirection::Pay};
        spec.fees.exchange_fee_bps = 1;
        spec.margins = {1000, 500};
        spec.risk.max_order_qty = 10'000;
        // Prices carry four implied decimals, so 1'234'500 / 10'000 prints as 123.45. The order
        // quantity above is a plain count and prints unscaled, as 10000.
        spec.risk.reference_price = 1'234'500;
    }
    const term::Buffer buf = draw(7);
    EXPECT_TRUE(buf.row_text(0).starts_with("╭ ASSET INFO ─"));
    const std::vector<std::string> expected = {
        " SYM  ACME",       " ID   7",       " NAME Acme Corporation", " INFO Widgets",
        " ST   TRADE",      " TICK  100",    " LOT   25.00",           " MKR   2bps(reb)",
        " TKR   5bps(pay)", " EXCH  1bps",   " M.INI 1000bps",         " M.MNT 500bps",
        " MAXQ  10000",     " OPEN  123.45",
    };
    EXPECT_EQ(body(buf), expected);

    const Palette p = palette();
    // Column 0 is the border and 1 a space, so labels start at 2. Most values start at 7, while
    // the numeric ones below ST have one more space and start at 8.
    EXPECT_EQ(buf.at(2, 1).fg, p.muted);  // label
    EXPECT_EQ(buf.at(7, 1).fg, p.info);   // symbol, bold
    EXPECT_TRUE(buf.at(7, 1).modifiers & term::mod::bold);
    EXPECT_EQ(buf.at(7, 4).fg, p.muted);  // description
    EXPECT_EQ(buf.at(7, 5).fg, p.green);  // lifecycle colour
    EXPECT_EQ(buf.at(8, 8).fg, p.green);  // maker fee: fixed green, not gain
    EXPECT_EQ(buf.at(8, 9).fg, p.red);
    EXPECT_EQ(buf.at(8, 14).fg, p.warn);
    toggle_language();
    const term::Buffer zh = draw(7);
    EXPECT_EQ(zh.at(8, 8).fg, p.green);
    EXPECT_EQ(body(zh)[4], " ST   交易");
}

TEST_F(AssetInfo, AssetKnownOnlyByItsBook) {
    // With no name the symbol falls back to "#9" and the NAME line goes. Tick and lot keep their
    // lines with a dash, while fees, margins and limits vanish altogether.
    put_book(state, book_of(9, {}, {}));
    term::Buffer buf = draw(9);
    EXPECT_EQ(body(buf), (std::vector<std::string>{" SYM  #9", " ID   9", " ST   BOOT", " TICK  —",
                                                   " LOT   —"}));

    buf = draw(10);  // not even a book
    EXPECT_EQ(body(buf)[2], " ST   —");
    EXPECT_EQ(buf.at(7, 3).fg, palette().muted);
}

TEST_F(AssetInfo, NoOpenLineWithoutReferencePrice) {
    {
        const auto lock = state.write_lock();
        // The reference price keeps its default here, so OPEN is left out and MAXQ becomes the
        // last line.
        state.data().asset_info[7].risk.max_order_qty = 5;
    }
    const auto lines = body(draw(7));
    EXPECT_EQ(lines.back(), " MAXQ  5");
}

// The switch comes at 10'000 raw: 9999 stays an integer, 10000 becomes 1.00. Above it at least two
// decimals show, and more when needed, as in 1.2345.
TEST(SizeText, IntegersBelowOneUnitPricesAbove) {
    const struct {
        std::uint64_t raw;
        const char* text;
    } rows[] = {{0, "0"},        {100, "100"},      {9999, "9999"},
                {10000, "1.00"}, {250000, "25.00"}, {12345, "1.2345"}};
    for (const auto& r : rows)
        EXPECT_EQ(size_text(r.raw), r.text) << r.raw;
}

}  // namespace
}  // namespace zx::tui
