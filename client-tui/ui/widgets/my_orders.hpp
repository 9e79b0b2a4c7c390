#pragma once
// My orders: the user's resting orders on one asset as the latest order list shows them, in
// book order with totals per side, and how many orders the kill switch would cancel.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/table_view.hpp"
#include "common/int128.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

struct MyOrderRow {
    bool buy = false;
    std::uint64_t price = 0;
    std::uint64_t open = 0;
    std::uint64_t filled = 0;
    std::optional<std::chrono::steady_clock::duration> age;  // none: placing time unknown
};

struct SideTotal {
    std::uint64_t count = 0;
    u128 open = 0;  // a sum of 64-bit quantities: never wraps
};

struct MyOrdersModel {
    enum class State : std::uint8_t { NoAsset, Waiting, Failed, Listed };
    State state = State::NoAsset;
    std::string error;             // State::Failed: why the latest list failed
    std::vector<MyOrderRow> rows;  // book order, as many as the panel shows
    std::size_t total = 0;         // orders listed
    SideTotal buys;
    SideTotal sells;
    std::chrono::steady_clock::duration age{};  // of the list
    // Own fills no longer come off the list while the observer stream is down.
    std::optional<std::chrono::steady_clock::duration> observer_lost;
};

MyOrdersModel my_orders_model(const DashboardData& d, std::optional<std::uint64_t> asset_id,
                              std::size_t room, std::chrono::steady_clock::time_point now);
void draw_my_orders(term::Buffer& buf, term::Rect area, const MyOrdersModel& m);
TableView my_orders_table(const MyOrdersModel& m);

// The user's open quantity per price, one map per side, as the book marks it.
// Sums of 64-bit quantities: wide enough never to wrap.
struct RestingLevels {
    std::map<std::uint64_t, u128> bids;
    std::map<std::uint64_t, u128> asks;
};
RestingLevels resting_levels(const DashboardData& d, std::uint64_t asset_id);

// What "k" would do on an asset, for the help overlay: the count and age of the latest list,
// or that there is none.
std::string kill_note(const DashboardData& d, std::uint64_t asset_id,
                      std::chrono::steady_clock::time_point now);

}  // namespace zx::tui
