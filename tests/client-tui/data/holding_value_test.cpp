// The portfolio total the aggregator keeps one holding at a time must always equal the total
// worked out afresh from every holding, whatever order books and holdings arrive in.

#include "client-tui/data/holding_value.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client-tui/data/dashboard_state.hpp"

namespace zx::tui {
namespace {

// Replays one list of order books and holdings through a single DashboardData, so each step builds
// on the state left by those before it and their order matters. After every event the running
// totals are compared with those of a copy that is revalued from scratch, and the resulting total
// with a figure worked out by hand. A total is expected only while every held asset of the session
// has a price.
constexpr std::uint64_t kBankAssetId = 500;

// A price needs both sides: 19'000 and 21'000 value a unit at 20'000, while a zero on either side
// leaves the asset unpriced.
BookRecord quoted_book(std::uint64_t asset, std::uint64_t bid, std::uint64_t ask) {
    BookRecord r;
    r.asset_id = asset;
    r.best_bid = bid;
    r.best_ask = ask;
    return r;
}

// Opening figures equal the current ones, so a second holding for an asset brings new opening
// figures too.
ev::OwnPortfolio own_holding(std::uint64_t asset, std::int64_t cash, std::int64_t inventory) {
    return ev::OwnPortfolio{.asset_id = asset,
                            .cash = cash,
                            .inventory = inventory,
                            .initial_cash = cash,
                            .initial_inventory = inventory};
}

// Assets 1 to 3 and the cash asset are the session's; 9 is not, so it never counts.
DashboardData session() {
    DashboardData d;
    d.bank_asset_id = kBankAssetId;
    for (std::uint64_t a : {1, 2, 3, 500}) {
        d.portfolio_assets.insert(a);
        d.portfolios[a] = PortfolioRow{.asset_id = a};
        // This does not stand in for a missing book: the first step expects no total although
        // asset 1 has a reference price of 10'000.
        d.asset_info[a].risk.reference_price = 10'000 * a;
    }
    // The rows above were written directly, not through apply_event, so the totals need one full
    // pass before single-holding updates can build on them.
    revalue_holdings(d);
    return d;
}

// Worked example: asset 1 gives 100 + 2 * 20'000 = 40'100, then the cash asset adds 5'000 + 3 *
// 10'000, making 75'100.
TEST(HoldingTotals, KeptOneAtATimeEqualsWorkedOutAfresh) {
    const struct {
        std::string step;
        DataEvent event;
        std::optional<std::int64_t> now;  // the total now after the step
    } steps[] = {
        {"units held at no known price", own_holding(1, 100, 2), std::nullopt},
        {"a book gives them a price", ev::Book{quoted_book(1, 19'000, 21'000)}, 40'100},
        {"the cash asset is worth one unit", own_holding(kBankAssetId, 5'000, 3), 75'100},
        {"another asset's book", ev::Book{quoted_book(2, 30'000, 30'000)}, 75'100},
        {"a holding there", own_holding(2, -1'000, 1), 104'100},
        {"a one-sided book loses the price", ev::Book{quoted_book(1, 0, 21'000)}, std::nullopt},
        {"the same book again", ev::Book{quoted_book(1, 0, 21'000)}, std::nullopt},
        {"the price comes back", ev::Book{quoted_book(1, 10'000, 10'000)}, 84'100},
        {"nothing held needs no price", own_holding(1, 7, 0), 64'007},
        {"a holding outside the session", own_holding(9, 1'000'000, 5), 64'007},
        {"its book", ev::Book{quoted_book(9, 1, 1)}, 64'007},
        {"an empty book for a held asset", ev::Book{quoted_book(2, 0, 0)}, std::nullopt},
    };
    DashboardData d = session();
    for (const auto& s : steps) {
        DataEvent e = s.event;
        (void)apply_event(d, std::move(e));
        // Revaluing a copy leaves the running totals in d untouched, so an error in them carries
        // into later steps instead of being repaired here.
        DashboardData afresh = d;
        revalue_holdings(afresh);
        const HoldingTotals& kept = d.holding_totals;
        // While a price is missing the total is empty and would hide a wrong sum, so the stored
        // parts, sums and unknowns are compared directly.
        EXPECT_EQ(kept.parts, afresh.holding_totals.parts) << s.step;
        EXPECT_TRUE(kept.now == afresh.holding_totals.now) << s.step;
        EXPECT_TRUE(kept.start == afresh.holding_totals.start) << s.step;
        EXPECT_EQ(kept.now_unknown, afresh.holding_totals.now_unknown) << s.step;
        EXPECT_EQ(kept.start_unknown, afresh.holding_totals.start_unknown) << s.step;
        // The hand-worked figure catches a mistake that both ways of totalling share.
        EXPECT_EQ(total_value(kept).now, s.now) << s.step;
    }
}

}  // namespace
}  // namespace zx::tui
