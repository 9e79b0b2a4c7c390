#pragma once
// Decoded feed records: the values the dashboard keeps, copied out of the wire layouts.

#include <array>
#include <cstdint>

namespace zx::api {

inline constexpr std::uint64_t kArenaAssetIdMin = 100000;

struct BookLevel {
    std::uint64_t price = 0;  // ten-thousandths; 0 = empty level
    std::uint64_t quantity = 0;
    bool operator==(const BookLevel&) const = default;
};

struct BookSnapshot {
    std::uint64_t opaque_0 = 0;
    std::uint64_t asset_id = 0;
    std::uint64_t opaque_16 = 0;
    std::uint8_t session_state = 0;
    std::array<BookLevel, 10> bids{};
    std::array<BookLevel, 10> asks{};
    std::array<std::uint8_t, 48> opaque_352{};
    std::uint64_t amount_a = 0;
    std::uint64_t amount_b = 0;
    std::uint64_t volume_a = 0;
    std::uint64_t volume_b = 0;
    std::uint64_t trades_a = 0;
    std::uint64_t trades_b = 0;
    bool operator==(const BookSnapshot&) const = default;
};

struct FillReport {
    std::uint64_t user_id = 0;
    std::uint64_t asset_id = 0;
    std::uint8_t side = 0;       // 0 buy, otherwise sell
    std::uint8_t liquidity = 0;  // 1 maker, otherwise taker
    std::uint64_t quantity = 0;
    std::uint64_t price = 0;
    std::uint64_t ts_ns = 0;
    std::uint16_t account_slot = 0;
    bool operator==(const FillReport&) const = default;
};

struct TradePrint {
    std::uint64_t price = 0;
    std::uint64_t quantity = 0;
    std::uint64_t asset_id = 0;
    std::uint64_t ts_ns = 0;
    std::uint8_t side = 0;  // aggressor: 0 buy, otherwise sell
    bool operator==(const TradePrint&) const = default;
};

struct PortfolioUpdate {
    std::uint64_t user_id = 0;
    std::uint64_t asset_id = 0;
    std::int64_t cash = 0;
    std::int64_t frozen_cash = 0;
    std::int64_t inventory = 0;
    std::int64_t frozen_inventory = 0;
    bool operator==(const PortfolioUpdate&) const = default;
};

struct OrderAck {
    std::uint64_t order_id = 0;
    std::uint64_t asset_id = 0;
    std::uint8_t status = 0;  // 4 = rejected
    std::uint8_t reason = 0;
    bool operator==(const OrderAck&) const = default;
};

}  // namespace zx::api
