/*
 * Plain value structs for fees, risk, margins and market structure, each with a decode and an
 * encode function. The initialisers apply to objects built in code, while the schemas in
 * config.cpp decide which members a JSON object may leave out.
 */
#pragma once
// Market configuration objects shared by arena messages and the admin protocol's asset specs.

#include <cstdint>

#include "client-api/json/decode.hpp"
#include "client-api/json/value.hpp"

namespace zx::api {

// JSON carries the names "Pay" and "Rebate", never these numeric values.
enum class FeeDirection : std::uint8_t { Pay, Rebate };

// The rate is unsigned, so a rebate is expressed by the direction and not by a negative number.
struct RoleFee {
    std::uint64_t bps = 0;
    FeeDirection direction = FeeDirection::Pay;
    bool operator==(const RoleFee&) const = default;
};

struct FeeConfig {
    RoleFee maker;
    RoleFee taker;
    std::uint64_t exchange_fee_bps = 0;
    bool operator==(const FeeConfig&) const = default;
};

struct RiskConfig {
    std::uint64_t max_order_qty = 0;
    // 10000 basis points are 100%. The reader uses the same value when the member is absent, so
    // keep the two equal.
    std::uint64_t circuit_breaker_bps = 10000;
    std::uint64_t order_collar_bps = 0;
    std::uint64_t reference_price = 0;
    bool operator==(const RiskConfig&) const = default;
};

struct MarginConfig {
    std::uint64_t min_initial_margin_bps = 0;
    std::uint64_t maintenance_margin_bps = 0;
    bool operator==(const MarginConfig&) const = default;
};

struct MarketStructureConfig {
    std::uint64_t tick_size = 0;
    std::uint64_t lot_size = 0;
    bool operator==(const MarketStructureConfig&) const = default;
};

// Readers skip members they do not declare; writers emit members in declaration order.
json::Decoded<RoleFee> decode_role_fee(const json::Value& v);
json::Decoded<FeeConfig> decode_fee_config(const json::Value& v);
json::Decoded<RiskConfig> decode_risk_config(const json::Value& v);
json::Decoded<MarginConfig> decode_margin_config(const json::Value& v);
json::Decoded<MarketStructureConfig> decode_market_structure(const json::Value& v);

json::Value encode(const RoleFee& v);
json::Value encode(const FeeConfig& v);
json::Value encode(const RiskConfig& v);
json::Value encode(const MarginConfig& v);
json::Value encode(const MarketStructureConfig& v);

}  // namespace zx::api
