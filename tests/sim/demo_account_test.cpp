/*
 * Drives simulated trading accounts with quotes, public trades and clock steps, then checks the
 * events and holdings that come out. A test subscribes a receiver for one user, feeds quotes
 * through on_book and calls step, which places orders at the time it is given; on_trade may then
 * fill what rests. Fills, acks and holdings arrive mixed in one variant stream, which drain
 * empties and only splits by type. Quotes have to precede step for orders to appear, and tests
 * that count the effects of one action drain the earlier events first.
 */
#include "sim/demo_account.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <variant>
#include <vector>

namespace zx::sim {
namespace {

constexpr std::uint64_t kDemoUserId = 1001;
constexpr std::uint64_t kBank = 9;

// Both percentages default to zero, so a rejection under the defaults comes from what the account
// holds. The bank's id is kept out of the asset list: it has a holding but no book.
AccountSettings settings(std::uint32_t reject = 0, std::uint32_t taker = 0) {
    AccountSettings s;
    s.assets = {{.asset_id = 1, .tick_size = 100, .max_order_qty = 10'000, .collar_bps = 500},
                {.asset_id = 2, .tick_size = 500, .max_order_qty = 10'000, .collar_bps = 500}};
    s.bank_asset_id = kBank;
    s.reject_percent = reject;
    s.taker_percent = taker;
    return s;
}

// One level a side, 50 units each. Zero for both prices makes a book without quotes.
api::BookSnapshot book(std::uint64_t asset, std::uint64_t bid, std::uint64_t ask) {
    api::BookSnapshot b;
    b.asset_id = asset;
    b.bids[0] = {bid, 50};
    b.asks[0] = {ask, 50};
    return b;
}

// Doesn't wait: the first empty try_recv ends the loop. The tests therefore rely on DemoAccounts
// having queued its events by the time a call returns.
std::vector<AccountEvent> drain(chan::Receiver<AccountEvent>& rx) {
    std::vector<AccountEvent> out;
    while (auto e = rx.try_recv().first)
        out.push_back(*e);
    return out;
}

// Keeps the order of arrival and silently drops the other types, so a test that must rule those
// out also has to look at the full list.
template <class T>
std::vector<T> only(const std::vector<AccountEvent>& events) {
    std::vector<T> out;
    for (const auto& e : events) {
        if (const auto* v = std::get_if<T>(&e)) out.push_back(*v);
    }
    return out;
}

TEST(DemoAccounts, StreamOpensWithEveryHolding) {
    DemoAccounts accounts(settings(), 1);
    auto rx = accounts.subscribe(kDemoUserId);
    const auto holdings = only<api::PortfolioUpdate>(drain(rx));
    // Order matters in this comparison: the traded assets as configured, then the bank. Fields not
    // named here are compared at their defaults.
    const std::vector<api::PortfolioUpdate> expected = {
        {.user_id = kDemoUserId, .asset_id = 1, .cash = 200'000'000, .inventory = 200},
        {.user_id = kDemoUserId, .asset_id = 2, .cash = 200'000'000, .inventory = 200},
        {.user_id = kDemoUserId, .asset_id = kBank, .cash = 1'000'000'000},
    };
    EXPECT_EQ(holdings, expected);
}

// Random quotes and trades for a long while: whatever the robot did, what its holdings hold
// frozen is exactly what its resting orders need, and cash and inventory moved only by fills.
TEST(DemoAccounts, FrozenAmountsAlwaysMatchTheRestingOrders) {
    DemoAccounts accounts(settings(10, 20), 7);
    auto rx = accounts.subscribe(kDemoUserId);
    drain(rx);
    // A second set of accounts, kept by the test from the fills alone. It starts from the same
    // opening amounts, so a change without a fill report shows up as a difference.
    std::map<std::uint64_t, std::int64_t> cash{{1, 200'000'000}, {2, 200'000'000}};
    std::map<std::uint64_t, std::int64_t> inventory{{1, 200}, {2, 200}};
    std::uint64_t mid = 1'000'000;
    std::size_t fills = 0, rejects = 0;
    for (std::uint64_t i = 0; i < 2000; ++i) {
        // 7919 leaves 2 when divided by 7, so the moves repeat as +300, +100, -100, -300, +200, 0,
        // -200. They sum to zero, which keeps mid between 1'000'000 and 1'000'400 however long the
        // loop runs.
        mid = mid + 300 - (i * 7919 % 7) * 100;  // a wobbling walk
        const std::uint64_t now = 1'000'000'000'000 + i * 500'000'000;
        accounts.on_book(book(1, mid - 100, mid + 100));
        accounts.on_book(book(2, mid - 500, mid + 500));
        accounts.step(now);
        // The print lands 200 beyond the quote: above the ask on one step in three, below the bid
        // on the other two. Both sides of the resting orders thus get a chance to fill.
        accounts.on_trade(
            {.price = mid + (i % 3 == 0 ? 300 : -300), .quantity = 8, .asset_id = 1, .ts_ns = now});
        accounts.on_trade({.price = mid, .quantity = 5, .asset_id = 2, .ts_ns = now});

        for (const auto& e : drain(rx)) {
            if (const auto* f = std::get_if<api::FillReport>(&e)) {
                ++fills;
                // Signed before the sign is applied, as price and quantity are unsigned. Side 0 is
                // a buy: 3 units at 1'000'000 take 3'000'000 from cash and add 3 to inventory.
                const auto amount = static_cast<std::int64_t>(f->price * f->quantity);
                const auto units = static_cast<std::int64_t>(f->quantity);
                cash[f->asset_id] += f->side == 0 ? -amount : amount;
                inventory[f->asset_id] += f->side == 0 ? units : -units;
            } else if (const auto* a = std::get_if<api::OrderAck>(&e)) {
                rejects += a->status == kAckRejected;
            }
        }
        for (const auto& h : accounts.holdings(kDemoUserId)) {
            // The maps have no entry for the bank; looking it up would create a zero and compare
            // that with its real cash.
            if (h.asset_id == kBank) continue;
            std::int64_t frozen_cash = 0, frozen_units = 0;
            for (const RestingOrder& o : accounts.resting_orders(kDemoUserId, h.asset_id)) {
                // A buy ties up price times quantity in cash, a sell ties up its units.
                if (o.side == 0) {
                    frozen_cash += static_cast<std::int64_t>(o.price * o.quantity);
                } else {
                    frozen_units += static_cast<std::int64_t>(o.quantity);
                }
            }
            ASSERT_EQ(h.frozen_cash, frozen_cash) << "step " << i;
            ASSERT_EQ(h.frozen_inventory, frozen_units) << "step " << i;
            ASSERT_EQ(h.cash, cash[h.asset_id]) << "step " << i;
            ASSERT_EQ(h.inventory, inventory[h.asset_id]) << "step " << i;
            // What is free to use may reach zero but not go below it, or orders would promise more
            // than the account owns.
            ASSERT_GE(h.cash - h.frozen_cash, 0);
            ASSERT_GE(h.inventory - h.frozen_inventory, 0);
        }
    }
    // Without enough fills and rejections the checks above would pass on a run where little
    // happened.
    EXPECT_GT(fills, 100u);
    EXPECT_GT(rejects, 10u);
}

TEST(DemoAccounts, TradeThroughARestingOrderFillsItAtItsPrice) {
    DemoAccounts accounts(settings(), 3);
    auto rx = accounts.subscribe(kDemoUserId);
    accounts.on_book(book(1, 1'000'000, 1'000'200));
    // An order may take several steps to appear. The bound keeps a robot that places nothing from
    // looping forever; the assertion after it reports that case.
    for (int i = 0; i < 50 && accounts.resting_orders(kDemoUserId, 1).empty(); ++i)
        accounts.step(10);
    const auto orders = accounts.resting_orders(kDemoUserId, 1);
    ASSERT_FALSE(orders.empty());
    const RestingOrder o = orders.front();
    // Drops the opening holdings and the placement's own events, so the counts below belong to the
    // trade.
    drain(rx);

    // A print one tick beyond the order's price, with less quantity than it has open.
    const std::uint64_t through = o.side == 0 ? o.price - 100 : o.price + 100;
    accounts.on_trade({.price = through, .quantity = 1, .asset_id = 1, .ts_ns = 77});
    const auto events = drain(rx);
    const auto fills = only<api::FillReport>(events);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].price, o.price);
    EXPECT_EQ(fills[0].quantity, 1u);
    EXPECT_EQ(fills[0].liquidity, 1);
    EXPECT_EQ(fills[0].ts_ns, 77u);
    EXPECT_EQ(only<api::PortfolioUpdate>(events).size(), 1u);
    const auto after = accounts.resting_orders(kDemoUserId, 1);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front().quantity, o.quantity - 1);
}

TEST(DemoAccounts, CancelReleasesAndStaleOrdersAreWithdrawn) {
    AccountSettings s = settings();
    s.order_lifetime_ns = 1000;
    DemoAccounts accounts(s, 5);
    auto rx = accounts.subscribe(kDemoUserId);
    accounts.on_book(book(1, 1'000'000, 1'000'200));
    // Two orders are needed: one to cancel twice, and one left over for the wrong user and for
    // ageing out.
    for (int i = 0; i < 50 && accounts.resting_orders(kDemoUserId, 1).size() < 2; ++i)
        accounts.step(100);
    auto orders = accounts.resting_orders(kDemoUserId, 1);
    ASSERT_GE(orders.size(), 2u);

    EXPECT_EQ(accounts.cancel(kDemoUserId, orders[0].order_id), orders[0]);
    EXPECT_FALSE(accounts.cancel(kDemoUserId, orders[0].order_id));
    EXPECT_FALSE(accounts.cancel(kDemoUserId + 1, orders[1].order_id));  // not that user's

    accounts.on_book(book(1, 0, 0));  // no quotes: nothing new is placed
    // Orders placed at 100 are exactly 1000 old here, so reaching the lifetime is enough to be
    // withdrawn.
    accounts.step(100 + 1000);
    EXPECT_TRUE(accounts.resting_orders(kDemoUserId, 1).empty());
    for (const auto& h : accounts.holdings(kDemoUserId)) {
        EXPECT_EQ(h.frozen_cash, 0) << h.asset_id;
        EXPECT_EQ(h.frozen_inventory, 0) << h.asset_id;
    }
}

TEST(DemoAccounts, RejectionsLeaveHoldingsAlone) {
    AccountSettings s = settings(100);
    DemoAccounts accounts(s, 11);
    auto rx = accounts.subscribe(kDemoUserId);
    const auto before = accounts.holdings(kDemoUserId);
    drain(rx);
    accounts.on_book(book(1, 1'000'000, 1'000'200));
    for (int i = 0; i < 20; ++i)
        accounts.step(10);
    const auto events = drain(rx);
    const auto acks = only<api::OrderAck>(events);
    ASSERT_FALSE(acks.empty());
    for (const auto& a : acks) {
        EXPECT_EQ(a.status, kAckRejected);
        EXPECT_TRUE(a.reason == kRejectQuantity || a.reason == kRejectCollar) << int{a.reason};
        EXPECT_EQ(a.asset_id, 1u);
    }
    // Equal counts mean the stream carried acks and nothing else, neither a fill nor a holdings
    // update.
    EXPECT_EQ(acks.size(), events.size());
    EXPECT_EQ(accounts.holdings(kDemoUserId), before);
}

TEST(DemoAccounts, OrdersBeyondWhatIsHeldAreRejected) {
    AccountSettings s = settings();
    // With nothing to spend and nothing to sell, a buy must fail for funds and a sell for
    // inventory. The steps below are many so that both sides turn up.
    s.book_cash = 0;
    s.book_inventory = 0;
    DemoAccounts accounts(s, 13);
    auto rx = accounts.subscribe(kDemoUserId);
    drain(rx);
    accounts.on_book(book(1, 1'000'000, 1'000'200));
    for (int i = 0; i < 40; ++i)
        accounts.step(10);
    const auto acks = only<api::OrderAck>(drain(rx));
    ASSERT_FALSE(acks.empty());
    bool funds = false, units = false;
    for (const auto& a : acks) {
        EXPECT_EQ(a.status, kAckRejected);
        funds |= a.reason == kRejectFunds;
        units |= a.reason == kRejectInventory;
    }
    EXPECT_TRUE(funds && units);
    EXPECT_TRUE(accounts.resting_orders(kDemoUserId, 1).empty());
}

// Arena markets keep their own books; their fills and holdings of a known user reach that
// user's streams as they are, and only the streams that want arena assets.
TEST(DemoAccounts, ForwardsOtherMarketsRecordsToStreamsThatWantThem) {
    DemoAccounts accounts(settings(), 17);
    auto all = accounts.subscribe(kDemoUserId);
    auto arena = accounts.subscribe(kDemoUserId, [](std::uint64_t a) { return a >= 100000; });
    auto exchange = accounts.subscribe(kDemoUserId, [](std::uint64_t a) { return a < 100000; });
    // The filter applies to the opening holdings too: ids 1, 2 and 9 are all below 100000.
    // Draining here also leaves the streams empty for the forwarded records.
    EXPECT_EQ(drain(all).size(), 3u);
    EXPECT_TRUE(drain(arena).empty());
    EXPECT_EQ(drain(exchange).size(), 3u);

    const api::FillReport fill{
        .user_id = kDemoUserId, .asset_id = 100001, .quantity = 3, .price = 5};
    const api::PortfolioUpdate holding{.user_id = kDemoUserId, .asset_id = 100001, .cash = 7};
    accounts.forward(fill);
    accounts.forward(holding);
    accounts.forward(
        api::FillReport{.user_id = kDemoUserId + 1, .asset_id = 100001});  // no account
    accounts.forward(
        api::FillReport{.user_id = kDemoUserId, .asset_id = 1});  // traded here: ignored

    const std::vector<AccountEvent> expected{fill, holding};
    EXPECT_EQ(drain(arena), expected);
    EXPECT_EQ(drain(all), expected);
    EXPECT_TRUE(drain(exchange).empty());
}

}  // namespace
}  // namespace zx::sim
