/*
 * Maps the market configuration structs to and from JSON by means of declarative Schema tables.
 * Each table names its members, their readers and what happens when one is absent, and the generic
 * record code does the walking. The decode and encode functions at the end are thin entry points
 * to it. They come after the tables because a specialisation must be declared before its first
 * use.
 */
#include "client-api/arena/config.hpp"

#include <array>
#include <string_view>
#include <tuple>

#include "client-api/json/record.hpp"

namespace zx::api {
namespace {

// Position 0 is Pay and position 1 is Rebate; the reader and the writer below both rely on this
// order.
constexpr std::array<std::string_view, 2> kDirections = {"Pay", "Rebate"};

json::Decoded<FeeDirection> decode_direction(const json::Value& v) {
    auto i = json::as_name(v, kDirections);
    if (!i) return std::unexpected(std::move(i).error());
    // Any position other than 0 counts as Rebate, so a third name would need a case of its own
    // here and in write_direction.
    return *i == 0 ? FeeDirection::Pay : FeeDirection::Rebate;
}

json::Value write_direction(FeeDirection d, const json::WriteOptions&) {
    return json::Value::string(std::string(kDirections[d == FeeDirection::Pay ? 0 : 1]));
}

}  // namespace
}  // namespace zx::api

namespace zx::json {

using namespace zx::api;

// The direction needs an explicit reader and writer because it travels as a name and not as a
// number.
template <>
struct Schema<RoleFee> {
    static constexpr std::string_view name = "RoleFee";
    static constexpr UnknownMembers unknown = UnknownMembers::Ignore;
    static constexpr auto members = std::tuple{
        required<&RoleFee::bps>("bps", as_u64),
        required<&RoleFee::direction>("direction", decode_direction, write_direction),
    };
};

template <>
struct Schema<FeeConfig> {
    static constexpr std::string_view name = "FeeConfig";
    static constexpr UnknownMembers unknown = UnknownMembers::Ignore;
    static constexpr auto members = std::tuple{
        required<&FeeConfig::maker>("maker", decode_role_fee),
        required<&FeeConfig::taker>("taker", decode_role_fee),
        required<&FeeConfig::exchange_fee_bps>("exchange_fee_bps", as_u64),
    };
};

// Only max_order_qty must be present. An object holding just {"max_order_qty":5} reads as 5,
// 10000, 0 and 0. The defaults repeat the struct's own initialisers, so a change to one has to be
// made in both places.
template <>
struct Schema<RiskConfig> {
    static constexpr std::string_view name = "RiskConfig";
    static constexpr UnknownMembers unknown = UnknownMembers::Ignore;
    static constexpr auto members = std::tuple{
        required<&RiskConfig::max_order_qty>("max_order_qty", as_u64),
        defaulted<&RiskConfig::circuit_breaker_bps>("circuit_breaker_bps", as_u64,
                                                    std::uint64_t{10000}),
        defaulted<&RiskConfig::order_collar_bps>("order_collar_bps", as_u64, std::uint64_t{0}),
        defaulted<&RiskConfig::reference_price>("reference_price", as_u64, std::uint64_t{0}),
    };
};

// Neither margin has a default, so leaving one out is an error and does not silently yield the
// struct's 0.
template <>
struct Schema<MarginConfig> {
    static constexpr std::string_view name = "MarginConfig";
    static constexpr UnknownMembers unknown = UnknownMembers::Ignore;
    static constexpr auto members = std::tuple{
        required<&MarginConfig::min_initial_margin_bps>("min_initial_margin_bps", as_u64),
        required<&MarginConfig::maintenance_margin_bps>("maintenance_margin_bps", as_u64),
    };
};

// A missing tick or lot size is an error for the same reason.
template <>
struct Schema<MarketStructureConfig> {
    static constexpr std::string_view name = "MarketStructureConfig";
    static constexpr UnknownMembers unknown = UnknownMembers::Ignore;
    static constexpr auto members = std::tuple{
        required<&MarketStructureConfig::tick_size>("tick_size", as_u64),
        required<&MarketStructureConfig::lot_size>("lot_size", as_u64),
    };
};

}  // namespace zx::json

namespace zx::api {

// Each decoder only selects the schema; requiredness, defaults and unknown members are settled by
// the table for that type.
json::Decoded<RoleFee> decode_role_fee(const json::Value& v) {
    return json::decode_record<RoleFee>(v);
}
json::Decoded<FeeConfig> decode_fee_config(const json::Value& v) {
    return json::decode_record<FeeConfig>(v);
}
json::Decoded<RiskConfig> decode_risk_config(const json::Value& v) {
    return json::decode_record<RiskConfig>(v);
}
json::Decoded<MarginConfig> decode_margin_config(const json::Value& v) {
    return json::decode_record<MarginConfig>(v);
}
json::Decoded<MarketStructureConfig> decode_market_structure(const json::Value& v) {
    return json::decode_record<MarketStructureConfig>(v);
}

// Encoding uses the default write options, as none of these types holds a secret.
json::Value encode(const RoleFee& v) {
    return json::encode_record(v);
}
json::Value encode(const FeeConfig& v) {
    return json::encode_record(v);
}
json::Value encode(const RiskConfig& v) {
    return json::encode_record(v);
}
json::Value encode(const MarginConfig& v) {
    return json::encode_record(v);
}
json::Value encode(const MarketStructureConfig& v) {
    return json::encode_record(v);
}

}  // namespace zx::api
