#pragma once
// What the user's holdings are worth: each one now and at the start, and all of them summed.

#include <cstdint>
#include <map>
#include <optional>

#include "common/int128.hpp"

namespace zx::tui {

struct DashboardData;
struct PortfolioRow;

// One holding valued now and at the start, in ten-thousandths. A value that would need a
// price nobody knows (no mid, no open price) is absent rather than computed from zero.
struct HoldingValue {
    std::optional<std::int64_t> now;
    std::optional<std::int64_t> start;
    std::optional<double> ret;  // absent without both values, or with a start below 1
    bool operator==(const HoldingValue&) const = default;
};

// The listed holdings' values summed. The aggregator keeps it current one holding at a time
// as books and holdings change, so a frame shows the total of thousands of holdings without
// walking them all.
struct HoldingTotals {
    std::map<std::uint64_t, HoldingValue> parts;  // every listed holding's value, by asset id
    i128 now = 0;
    i128 start = 0;
    std::size_t now_unknown = 0;  // holdings whose value now is absent
    std::size_t start_unknown = 0;
};

// The holding valued at its book's mid now and at its asset's open price at the start; the
// cash asset is worth one unit at both.
HoldingValue value_holding(const DashboardData& d, const PortfolioRow& row);

// The sum as one value, absent where any holding's part is.
HoldingValue total_value(const HoldingTotals& t);

// Values one holding again after its book or its row changed.
void revalue_holding(DashboardData& d, std::uint64_t asset_id);
// Values every holding again, after the data was set up wholesale.
void revalue_holdings(DashboardData& d);

}  // namespace zx::tui
