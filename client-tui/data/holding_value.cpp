/*
 * Values holdings at current and starting prices and keeps a running total over the listed ones. A
 * changed holding goes through revalue_holding, which swaps its old contribution in holding_totals
 * for a new one, so the other holdings need no recomputing. revalue_holdings rebuilds the total
 * from nothing after wholesale changes. total_value turns the sums into figures to show, leaving
 * out a side while some holding on it has no known value.
 */
#include "client-tui/data/holding_value.hpp"

#include <algorithm>
#include <limits>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/data/quote.hpp"

namespace zx::tui {
namespace {

constexpr std::int64_t kUnitPrice = 10000;

// Feed figures are not trusted to keep a value inside 64 bits; an extreme value is shown
// at the edge of the range rather than wrapped round to the other sign.
std::int64_t clamp64(i128 v) {
    constexpr i128 lo = std::numeric_limits<std::int64_t>::min();
    constexpr i128 hi = std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::clamp(v, lo, hi));
}

std::optional<double> ratio_minus_one(std::optional<std::int64_t> now,
                                      std::optional<std::int64_t> start) {
    // A start below 1 gives no return, which rules out division by zero and a negative base; 10500
    // now against 10000 gives 0.05.
    if (!now || !start || *start < 1) return std::nullopt;
    return static_cast<double>(*now) / static_cast<double>(*start) - 1.0;
}

// cash + price * units, unless units are held at a price nobody knows.
std::optional<std::int64_t> valued(std::int64_t cash, std::optional<std::uint64_t> price,
                                   std::int64_t units) {
    if (units == 0) return cash;
    if (!price) return std::nullopt;
    // With the price capped at 2^63 - 1, the product stays within 2^126 in magnitude, so the
    // 128-bit sum cannot overflow before it is clamped.
    const i128 p = std::min<u128>(*price, std::numeric_limits<std::int64_t>::max());
    return clamp64(i128{cash} + p * units);
}

// An unknown value adds 0 to the sum and 1 to the unknown count; take_out must mirror this
// exactly.
void add(HoldingTotals& t, const HoldingValue& v) {
    t.now += v.now.value_or(0);
    t.start += v.start.value_or(0);
    if (!v.now) ++t.now_unknown;
    if (!v.start) ++t.start_unknown;
}

void take_out(HoldingTotals& t, const HoldingValue& v) {
    t.now -= v.now.value_or(0);
    t.start -= v.start.value_or(0);
    if (!v.now) --t.now_unknown;
    if (!v.start) --t.start_unknown;
}

}  // namespace

HoldingValue value_holding(const DashboardData& d, const PortfolioRow& row) {
    std::optional<std::uint64_t> p_now;
    std::optional<std::uint64_t> p_start;
    // An unset bank_asset_id equals no id, so the row is then priced from its book and reference
    // price.
    if (d.bank_asset_id == row.asset_id) {
        p_now = kUnitPrice;
        p_start = kUnitPrice;
    } else {
        if (const auto b = d.books.find(row.asset_id); b != d.books.end()) {
            p_now = quote_mid(b->second.best_bid, b->second.best_ask);
        }
        if (const auto a = d.asset_info.find(row.asset_id);
            a != d.asset_info.end() && a->second.risk.reference_price != 0) {
            p_start = a->second.risk.reference_price;
        }
    }
    HoldingValue v;
    v.now = valued(row.cash, p_now, row.inventory);
    v.start = valued(row.initial_cash, p_start, row.initial_inventory);
    v.ret = ratio_minus_one(v.now, v.start);
    return v;
}

HoldingValue total_value(const HoldingTotals& t) {
    HoldingValue v;
    // Only the result is clamped; the sum in t stays as it is, so that later subtractions still
    // match what was added.
    if (t.now_unknown == 0) v.now = clamp64(t.now);
    if (t.start_unknown == 0) v.start = clamp64(t.start);
    v.ret = ratio_minus_one(v.now, v.start);
    return v;
}

void revalue_holding(DashboardData& d, std::uint64_t asset_id) {
    HoldingTotals& t = d.holding_totals;
    const auto row = d.portfolios.find(asset_id);
    const bool listed = row != d.portfolios.end() && d.portfolio_assets.contains(asset_id);
    const auto part = t.parts.find(asset_id);
    if (part != t.parts.end()) {
        // Subtracts the stored value, not a recomputed one, since the prices behind it may have
        // changed.
        take_out(t, part->second);
        if (!listed) {
            t.parts.erase(part);
            return;
        }
    }
    if (!listed) return;
    const HoldingValue v = value_holding(d, row->second);
    add(t, v);
    t.parts.insert_or_assign(asset_id, v);
}

void revalue_holdings(DashboardData& d) {
    // Emptying the parts too means each call below only adds, with nothing old to subtract.
    d.holding_totals = HoldingTotals{};
    for (const auto& [id, row] : d.portfolios) {
        if (d.portfolio_assets.contains(id)) revalue_holding(d, id);
    }
}

}  // namespace zx::tui
