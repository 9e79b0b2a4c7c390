/*
 * Events are applied to a DashboardData, and the tests then check the user's open orders at three
 * stages: the stored list, the model built from it and the panel drawn from the model. A snapshot
 * fills the list, maker fills shrink it and a failed snapshot drops it. The same list feeds
 * resting_levels, which marks the user's quantity in the order book, so both views have to follow
 * these events together. Time is passed in as an argument, which keeps ages exact.
 */
#include "client-tui/ui/widgets/my_orders.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/theme.hpp"
#include "client-tui/ui/widgets/order_book.hpp"
#include "tests/client-tui/fixtures.hpp"
#include "tests/client-tui/widgets/screen_helpers.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kAsset = 7;
// Wall-clock nanoseconds at which a list was made. Placing times are on this clock, while the age
// of the list itself is measured on the steady clock.
constexpr std::uint64_t kWall = 1'700'000'000'000'000'000;

OwnOrder buy(std::uint64_t id, std::uint64_t price, std::uint64_t open, std::uint64_t placed = 0) {
    // The fields are id, side (0 buys, 1 sells), price in ten-thousandths, open quantity, filled
    // quantity and placing time. A placing time of 0 means unknown.
    return {id, 0, price, open, 0, placed};
}
OwnOrder sell(std::uint64_t id, std::uint64_t price, std::uint64_t open, std::uint64_t placed = 0) {
    return {id, 1, price, open, 0, placed};
}

DashboardData listed(std::vector<OwnOrder> orders, Clock::time_point taken) {
    DashboardData d;
    d.asset_names[kAsset] = "ACME";
    // The list goes in through apply_event rather than by assignment, so the tests see it as the
    // event handler leaves it, already in book order.
    apply_event(d, ev::OrderSnapshot{kAsset, std::move(orders), taken, kWall});
    return d;
}

std::vector<std::uint64_t> ids(const std::vector<OwnOrder>& orders) {
    std::vector<std::uint64_t> out;
    for (const auto& o : orders)
        out.push_back(o.order_id);
    return out;
}

TEST(MyOrders, BookOrderSellsUpFromTheBestThenBuysDownAndTheOldestFirstAtAPrice) {
    const std::vector<OwnOrder> orders = {buy(1, 99'0000, 5, 30), sell(2, 102'0000, 1),
                                          buy(3, 100'0000, 2),    sell(4, 101'0000, 3),
                                          buy(5, 99'0000, 4, 10), sell(6, 101'0000, 7)};
    // Sells come first, cheapest on top: 4 and 6 at 101, then 2 at 102. Buys run down from 100,
    // and at 99 order 5, placed at 10, precedes order 1, placed at 30. Orders 4 and 6 tie on price
    // and time and keep the order they were given in.
    EXPECT_EQ(ids(in_book_order(orders)), (std::vector<std::uint64_t>{4, 6, 2, 3, 5, 1}));
}

TEST(MyOrders, RowsTotalsAndAges) {
    const Clock::time_point taken{100s};
    const DashboardData d = listed(
        {buy(1, 99'0000, 5, kWall - 60'000'000'000), sell(2, 101'0000, 3, kWall - 2'000'000'000),
         buy(3, 100'0000, 2, 0), sell(4, 102'0000, 9, kWall)},
        taken);
    // An order's age joins two clocks: wall time from placing to the list, plus steady time from
    // the list to now. The buy at 99 was 60 s old when listed, and 4 s later it is 64 s old.
    const MyOrdersModel m = my_orders_model(d, kAsset, 20, taken + 4s);
    ASSERT_EQ(m.state, MyOrdersModel::State::Listed);
    EXPECT_EQ(m.total, 4u);
    EXPECT_EQ(m.age, 4s);
    EXPECT_EQ(m.sells.count, 2u);
    // Totals add open quantity by side: 3 + 9 for the sells, 5 + 2 for the buys.
    EXPECT_EQ(m.sells.open, 12u);
    EXPECT_EQ(m.buys.count, 2u);
    EXPECT_EQ(m.buys.open, 7u);
    ASSERT_EQ(m.rows.size(), 4u);
    EXPECT_EQ(m.rows[0].price, 101'0000u);
    EXPECT_EQ(m.rows[0].age, 6s) << "placed 2 s before the list, which is 4 s old";
    EXPECT_EQ(m.rows[2].price, 100'0000u);
    EXPECT_FALSE(m.rows[2].age) << "no placing time";
    EXPECT_EQ(m.rows[3].age, 64s);

    // A short panel keeps the totals and shows the best orders.
    const MyOrdersModel small = my_orders_model(d, kAsset, 5, taken);
    // Three of the lines asked for do not go to orders, so 5 leaves room for two and 3 for none.
    // The total still counts the four orders that exist.
    ASSERT_EQ(small.rows.size(), 2u);
    EXPECT_EQ(small.rows[0].price, 101'0000u);
    EXPECT_EQ(small.total, 4u);
    EXPECT_EQ(my_orders_model(d, kAsset, 3, taken).rows.size(), 0u);
}

TEST(MyOrders, WhatThePanelSaysInEachState) {
    DisplayReset reset;
    const Clock::time_point taken{100s};
    struct Row {
        const char* what;
        DashboardData data;
        std::optional<std::uint64_t> asset;
        std::vector<std::string> texts;
    };
    DashboardData failed;
    failed.my_orders[kAsset].error = "snapshot unconfirmed: timed out";
    std::vector<Row> rows;
    rows.push_back({"no list yet", DashboardData{}, kAsset, {"Waiting for the order list…"}});
    // The whole message has 50 characters and the panel is 42 wide inside its border, so it breaks
    // across rows. Its beginning and end are therefore looked for separately.
    rows.push_back({"failed", failed, kAsset, {"Order list failed: snapshot", "timed out"}});
    // An empty list is an answer, not a missing one: it shows a count of 0 and an age instead of
    // the waiting text.
    rows.push_back({"none open", listed({}, taken), kAsset, {"k cancels 0 · 3s ago", "No open"}});
    rows.push_back({"listed",
                    listed({buy(1, 99'0000, 5), sell(2, 101'0000, 3)}, taken),
                    kAsset,
                    {"MY ORDERS · k cancels 2 · 3s ago", "SIDE", "SELL", "101.00", "×1"}});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        term::Buffer buf(term::Rect{0, 0, 44, 10});
        draw_my_orders(buf, buf.area(), my_orders_model(r.data, r.asset, 7, taken + 3s));
        for (const std::string& t : r.texts)
            EXPECT_TRUE(has_text(buf, t)) << t << "\n" << screen_text(buf);
    }
}

// However narrow the panel, its title keeps what "k" would cancel.
TEST(MyOrders, TheTitleKeepsTheCountAtEveryWidthInBothLanguages) {
    DisplayReset reset;
    const Clock::time_point taken{100s};
    const DashboardData d = listed({buy(1, 99'0000, 5), sell(2, 101'0000, 3)}, taken);
    for (int lang = 0; lang < 2; ++lang) {
        for (const std::uint16_t w : {22, 26, 30, 40, 60}) {
            term::Buffer buf(term::Rect{0, 0, w, 8});
            draw_my_orders(buf, buf.area(), my_orders_model(d, kAsset, 6, taken + 12s));
            const std::string top = buf.row_text(0);
            EXPECT_NE(top.find(std::string(label(L::my_orders_title))), std::string::npos) << top;
            // Either form of the title will do, the short "k:2 12s" or the full sentence, as long
            // as the count and the age are both whole.
            EXPECT_TRUE(top.find("k:2 12s") != std::string::npos ||
                        top.find(lang == 0 ? "k cancels 2 · 12s ago" : "k 撤 2 单 · 12s前") !=
                            std::string::npos)
                << w << ": " << top;
            // The corner must survive, so a long title may not run over the border.
            EXPECT_TRUE(top.ends_with("╮")) << top;
        }
        // Toggling after the widths makes the first pass English and the second Chinese, matching
        // the strings chosen by lang above.
        toggle_language();
    }
}

TEST(MyOrders, OwnMakerFillsComeOffTheListedOrdersOldestFirst) {
    struct Row {
        const char* what;
        api::FillReport fill;
        std::vector<OwnOrder> after;
    };
    // Given with the buys first and the newer one ahead, so neither book order nor oldest-first
    // can come from the input order by chance.
    const std::vector<OwnOrder> before = {buy(1, 99'0000, 5, 20), buy(2, 99'0000, 4, 10),
                                          sell(3, 101'0000, 3, 5)};
    auto fill = [](std::uint8_t side, std::uint64_t price, std::uint64_t qty, bool maker = true) {
        return api::FillReport{.asset_id = kAsset,
                               .side = side,
                               .liquidity = static_cast<std::uint8_t>(maker ? 1 : 2),
                               .quantity = qty,
                               .price = price};
    };
    // A fill of 3 at 99 takes order 2 from 4 open to 1 and records 3 as filled, since it was
    // placed at 10, before order 1. A fill of 6 uses up order 2 and takes the last 2 from order 1,
    // leaving 3 open. Orders with nothing open leave the list.
    const Row rows[] = {
        {"partial, the older order first",
         fill(0, 99'0000, 3),
         {sell(3, 101'0000, 3, 5), {2, 0, 99'0000, 1, 3, 10}, buy(1, 99'0000, 5, 20)}},
        {"through one order into the next",
         fill(0, 99'0000, 6),
         {sell(3, 101'0000, 3, 5), {1, 0, 99'0000, 3, 2, 20}}},
        {"the whole order", fill(1, 101'0000, 3), {buy(2, 99'0000, 4, 10), buy(1, 99'0000, 5, 20)}},
        {"a taker fill rested nowhere", fill(0, 99'0000, 3, false), in_book_order(before)},
        {"another price", fill(0, 98'0000, 3), in_book_order(before)},
        {"the other side", fill(1, 99'0000, 3), in_book_order(before)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        DashboardData d = listed(before, Clock::time_point{});
        // The fill carries no order id here, so the affected orders have to be found by side and
        // price.
        apply_event(d, ev::OwnFill{r.fill});
        EXPECT_EQ(*d.my_orders[kAsset].orders, r.after);
        // The fill is recorded even when it changes no listed order.
        EXPECT_EQ(d.fills.size(), 1u);
    }
}

// Quantities are 64-bit; what adds them up is wider, so no total or mark ever wraps.
TEST(MyOrders, TotalsAndLevelMarksNeverWrap) {
    // Two of these make 2^64, which would wrap to exactly 0 in a 64-bit sum.
    constexpr std::uint64_t half = std::uint64_t{1} << 63;
    const DashboardData d =
        listed({sell(1, 101'0000, half), sell(2, 101'0000, half), buy(3, 99'0000, 1)}, {});
    const MyOrdersModel m = my_orders_model(d, kAsset, 20, Clock::time_point{});
    EXPECT_EQ(m.sells.count, 2u);
    EXPECT_EQ(m.sells.open, u128{1} << 64);
    EXPECT_EQ(resting_levels(d, kAsset).asks.at(101'0000), u128{1} << 64);
    const TableView t = my_orders_table(m);
    bool shown = false;
    for (const auto& row : t.rows) {
        for (const auto& cell : row.cells)
            shown = shown || cell.text == "18446744073709551616";
    }
    EXPECT_TRUE(shown) << "the sells' total, whole";
}

TEST(MyOrders, AFailedListForgetsTheOrdersItCanNoLongerVouchFor) {
    DashboardData d = listed({buy(1, 99'0000, 5)}, Clock::time_point{});
    apply_event(d, ev::OrderSnapshotFailed{kAsset, "snapshot unconfirmed: timed out"});
    // A list and an error replace each other: failure empties orders and with it the marks derived
    // from them, and the next snapshot clears the error.
    EXPECT_FALSE(d.my_orders[kAsset].orders);
    EXPECT_TRUE(resting_levels(d, kAsset).bids.empty()) << "no marks left in the book";
    apply_event(d, ev::OrderSnapshot{kAsset, {sell(2, 101'0000, 3)}, Clock::time_point{}, kWall});
    EXPECT_FALSE(d.my_orders[kAsset].error);
    EXPECT_EQ(resting_levels(d, kAsset).asks, (std::map<std::uint64_t, u128>{{101'0000, 3}}));
}

TEST(MyOrders, TheBookMarksTheUsersQuantityOnItsLevels) {
    DisplayReset reset;
    DashboardState state;
    put_names(state, kAsset, "ACME");
    put_book(state, book_of(kAsset, {{99'0000, 40}, {98'0000, 10}}, {{101'0000, 50}}));
    {
        const auto lock = state.write_lock();
        // Two buys share the level at 99, so its mark must be their sum, 5 + 7 = 12. The buy at 50
        // has no level in this book and must not appear anywhere. The enclosing braces release the
        // write lock before drawing starts.
        state.data().my_orders[kAsset] =
            MyOrders{std::vector<OwnOrder>{buy(1, 99'0000, 5), buy(2, 99'0000, 7),
                                           sell(3, 101'0000, 3), buy(4, 50'0000, 9)},
                     Clock::time_point{}, kWall, std::nullopt};
    }
    const Palette p = palette();
    for (const std::uint16_t w : {24, 30, 40}) {
        term::Buffer buf(term::Rect{0, 0, w, 25});
        draw_order_book(buf, buf.area(), state, true, kAsset);
        const auto bid = find_text(buf, "◆12");
        ASSERT_TRUE(bid) << w << "\n" << screen_text(buf);
        EXPECT_NE(buf.row_text(bid->y).find("99.00"), std::string::npos) << "on its own level";
        EXPECT_EQ(buf.at(bid->x, bid->y).fg, p.info);
        const auto ask = find_text(buf, "◆3");
        ASSERT_TRUE(ask);
        EXPECT_NE(buf.row_text(ask->y).find("101.00"), std::string::npos);
        EXPECT_FALSE(has_text(buf, "◆9")) << "an order below the shown levels has no mark";
        // The next bid level, 98, holds none of the user's orders and stays unmarked.
        EXPECT_EQ(buf.row_text(bid->y + 1).find("◆"), std::string::npos);
    }
}

}  // namespace
}  // namespace zx::tui
