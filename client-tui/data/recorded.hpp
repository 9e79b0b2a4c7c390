#pragma once
// What the cancel handler hands the recording, as bytes, and back: the lists of the user's
// open orders (the trading connection's own order records) and kill-switch outcomes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "client-api/session/runtime_session.hpp"
#include "client-api/trading/reports.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "common/error.hpp"

namespace zx::tui {

// The list event the dashboard takes for `orders` of `asset_id`, read at `wall_ns`.
ev::OrderSnapshot order_snapshot(std::uint64_t asset_id,
                                 std::span<const api::trading::SnapshotOrder> orders,
                                 std::uint64_t wall_ns);

// The asset id, then each order as the trading connection sent it.
std::vector<std::byte> encode_order_list(std::uint64_t asset_id,
                                         std::span<const api::trading::SnapshotOrder> orders);
struct OrderList {
    std::uint64_t asset_id = 0;
    std::vector<api::trading::SnapshotOrder> orders;
};
std::optional<OrderList> decode_order_list(std::span<const std::byte> bytes);

// A Status or Log event's level and text; empty for any other event.
std::vector<std::byte> encode_outcome(const DataEvent& e);
std::optional<DataEvent> decode_outcome(std::span<const std::byte> bytes);

// The login's answer as a recording keeps it: the service's own Ready document, with the
// session token replaced by a placeholder (a token is never all zero on the wire).
std::string encode_discovery(const api::RuntimeSession& session);
// The session a replay starts from; its token is the placeholder and opens nothing.
Result<api::RuntimeSession> decode_discovery(std::span<const std::byte> bytes);

}  // namespace zx::tui
