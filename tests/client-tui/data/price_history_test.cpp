/*
 * Exercises the price line kept for each market: points of milliseconds since the start and a
 * price, where a NaN price marks a break. Books are recorded by asset into PriceHistories, which
 * breaks the line on silence, a lost link or a one-sided book, and thins old points to stay within
 * a byte budget. The last test reaches the same history through apply_event, as the dashboard
 * does.
 */
#include "client-tui/data/price_history.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "client-tui/data/dashboard_state.hpp"

namespace zx::tui {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Points = std::vector<ChartPoint>;

// A market that has recorded nothing gives an empty list, so a missing history shows up as a
// failed comparison and not as a null dereference.
Points points_of(const PriceHistories& h, std::uint64_t asset) {
    const PriceHistory* one = h.find(asset);
    if (!one) return {};
    return Points(one->points().begin(), one->points().end());
}

// The points with the breaks written as -1, so that the lists compare.
Points shown(Points p) {
    // NaN does not equal itself, so lists with breaks could never compare equal as they are. The
    // table's prices are all positive, which leaves -1 free.
    for (auto& [t, price] : p)
        if (std::isnan(price)) price = -1;
    return p;
}

TEST(PriceHistory, BreaksWhereNothingCame) {
    const auto t0 = Clock::now();
    struct Step {
        double at_s;
        std::optional<double> mid;  // none: a one-sided book
        bool link_lost_before = false;
    };
    // A break caused by silence or a lost link takes the time of the point before it: going from 1
    // s to 7 s puts it at 1000. From 1 s to 5.5 s is only 4.5 s, so that line joins. A one-sided
    // book breaks at its own time, and a second one in a row adds nothing.
    const struct {
        const char* name;
        std::vector<Step> steps;
        Points expected;
    } rows[] = {
        {"books close together join",
         {{0, 1.0}, {1, 2.0}, {5.5, 3.0}},
         {{0, 1}, {1000, 2}, {5500, 3}}},
        {"a silence of more than 5 s breaks the line",
         {{0, 1.0}, {1, 2.0}, {7, 3.0}},
         {{0, 1}, {1000, 2}, {1000, -1}, {7000, 3}}},
        {"a lost link breaks it however short",
         {{0, 1.0}, {1, 2.0, true}},
         {{0, 1}, {0, -1}, {1000, 2}}},
        {"a one-sided book breaks it once",
         {{0, 1.0}, {1, std::nullopt}, {2, std::nullopt}, {3, 2.0}},
         {{0, 1}, {1000, -1}, {3000, 2}}},
        {"a flat run keeps its ends",
         {{0, 1.0}, {1, 1.0}, {2, 1.0}, {3, 1.0}, {4, 2.0}},
         {{0, 1}, {3000, 1}, {4000, 2}}},
        {"nothing before the first mid", {{0, std::nullopt}, {1, 4.0}}, {{1000, 4}}},
    };
    for (const auto& r : rows) {
        PriceHistories h(t0);
        for (const Step& s : r.steps) {
            if (s.link_lost_before) h.link_lost();
            h.record(9, s.mid, t0 + std::chrono::milliseconds(static_cast<int>(s.at_s * 1000)));
        }
        EXPECT_EQ(shown(points_of(h, 9)), r.expected) << r.name;
    }
}

TEST(PriceHistory, ThinningKeepsTheStartAndTheExtremes) {
    PriceHistory h;
    // The 1000 points run from 0 to 99,900 ms. The high and the low are neighbours, at 300 and
    // 301, so thinning must keep both even where they fall close together; the break is at 600.
    for (int i = 0; i < 1000; ++i) {
        const double price = i == 300 ? 50.0 : i == 301 ? -50.0 : 1.0 + (i % 7) * 0.01;
        h.add(i * 100.0, price, i == 600, 2000);
    }
    h.thin(400, 90000.0);
    ASSERT_LE(h.size(), 400u);
    const auto p = h.points();
    EXPECT_EQ(p.front(), (ChartPoint{0.0, 1.0}));
    EXPECT_EQ(p.back().first, 99900.0);
    for (std::size_t i = 1; i < p.size(); ++i)
        EXPECT_LE(p[i - 1].first, p[i].first) << i;
    const auto has = [&](double price) {
        for (const auto& [t, v] : p)
            if (v == price) return true;
        return false;
    };
    EXPECT_TRUE(has(50.0));
    EXPECT_TRUE(has(-50.0));
    int breaks = 0;
    for (const auto& [t, v] : p)
        breaks += std::isnan(v) ? 1 : 0;
    EXPECT_EQ(breaks, 1);
    // The points after the kept stretch's start are all there.
    std::size_t recent = 0;
    for (const auto& [t, v] : p)
        recent += t >= 90000.0 ? 1 : 0;
    // From 90,000 to 99,900 in steps of 100 makes 100 points, none of which thinning may drop.
    EXPECT_EQ(recent, 100u);
    // The memory has to shrink along with the count, to within two points of the limit.
    EXPECT_LE(h.bytes(), 402 * sizeof(ChartPoint));
}

// Many busy markets stay within the budget, each covering the whole session; the market on
// screen keeps every point of its last stretch.
TEST(PriceHistory, ManyMarketsStayWithinTheBudget) {
    const auto t0 = Clock::now();
    constexpr std::size_t kBudget = std::size_t{1} << 20;
    constexpr std::uint64_t kMarkets = 40;
    PriceHistories h(t0, kBudget);
    auto watch = std::make_shared<ChartWatch>();
    watch->asset = 3;
    h.follow(watch);
    const int steps = 10 * 2400;  // 40 minutes at ten a second
    // 24,000 books for each of 40 markets make 960,000 records against a budget of about one byte
    // apiece, so thinning has to happen. Successive prices always differ, so no flat runs shorten
    // the lines.
    for (int s = 0; s < steps; ++s) {
        for (std::uint64_t m = 1; m <= kMarkets; ++m)
            h.record(m, 100.0 + ((s * 7 + static_cast<int>(m)) % 13) * 0.01,
                     t0 + std::chrono::milliseconds(100 * s));
    }
    EXPECT_LE(h.bytes(), kBudget);
    for (std::uint64_t m = 1; m <= kMarkets; ++m)
        EXPECT_EQ(h.find(m)->points().front().first, 0.0) << m;
    const double end = 100.0 * (steps - 1);
    std::size_t recent = 0;
    for (const auto& [t, v] : h.find(3)->points())
        recent += t > end - kChartDetailMs ? 1 : 0;
    // 9000 points at ten a second are the last 15 minutes, complete, because market 3 is the one
    // being followed. Market 4 is not and keeps to its share.
    EXPECT_EQ(recent, 9000u);
    EXPECT_LT(h.find(4)->size(), h.share(kMarkets) + 1);
}

TEST(PriceHistory, TheAggregatorRecordsEveryBookAndTheLinkLoss) {
    DashboardData d;
    BookRecord b;
    b.asset_id = 4;
    b.best_bid = 1'000'000;
    b.best_ask = 1'000'200;
    apply_event(d, ev::Book{b});
    apply_event(d, ev::Book{b});  // the same book again still marks the time
    ASSERT_NE(d.price_history.find(4), nullptr);
    // Book prices are in ten-thousandths: 1,000,000 and 1,000,200 are 100.00 and 100.02, with the
    // middle at 100.01.
    EXPECT_EQ(d.price_history.find(4)->points().back().second, 100.01);
    apply_event(d, ev::MarketLink{true});
    apply_event(d, ev::MarketLink{false});
    apply_event(d, ev::Book{b});
    const auto p = d.price_history.find(4)->points();
    // The size is unsigned, so with fewer than two points the index below would wrap around.
    ASSERT_GE(p.size(), 2u);
    EXPECT_TRUE(std::isnan(p[p.size() - 2].second));
}

}  // namespace
}  // namespace zx::tui
