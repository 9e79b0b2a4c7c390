#include "client-api/arena/config.hpp"

#include <array>
#include <string_view>

namespace zx::api {

using json::Fields;
using json::UnknownMembers;
using json::Value;

namespace {
constexpr std::array<std::string_view, 2> kDirections = {"Pay", "Rebate"};

json::Decoded<FeeDirection> decode_direction(const Value& v) {
    auto i = json::as_name(v, kDirections);
    if (!i) return std::unexpected(std::move(i).error());
    return *i == 0 ? FeeDirection::Pay : FeeDirection::Rebate;
}
}  // namespace

json::Decoded<RoleFee> decode_role_fee(const Value& v) {
    static constexpr std::array<std::string_view, 2> kNames = {"bps", "direction"};
    Fields f(v, "RoleFee", kNames, UnknownMembers::Ignore);
    RoleFee out;
    out.bps = f.req("bps", json::as_u64);
    out.direction = f.req("direction", decode_direction);
    return f.finish(out);
}

json::Decoded<FeeConfig> decode_fee_config(const Value& v) {
    static constexpr std::array<std::string_view, 3> kNames = {"maker", "taker",
                                                               "exchange_fee_bps"};
    Fields f(v, "FeeConfig", kNames, UnknownMembers::Ignore);
    FeeConfig out;
    out.maker = f.req("maker", decode_role_fee);
    out.taker = f.req("taker", decode_role_fee);
    out.exchange_fee_bps = f.req("exchange_fee_bps", json::as_u64);
    return f.finish(out);
}

json::Decoded<RiskConfig> decode_risk_config(const Value& v) {
    static constexpr std::array<std::string_view, 4> kNames = {
        "max_order_qty", "circuit_breaker_bps", "order_collar_bps", "reference_price"};
    Fields f(v, "RiskConfig", kNames, UnknownMembers::Ignore);
    RiskConfig out;
    out.max_order_qty = f.req("max_order_qty", json::as_u64);
    out.circuit_breaker_bps = f.or_default("circuit_breaker_bps", json::as_u64, 10000);
    out.order_collar_bps = f.or_default("order_collar_bps", json::as_u64, 0);
    out.reference_price = f.or_default("reference_price", json::as_u64, 0);
    return f.finish(out);
}

json::Decoded<MarginConfig> decode_margin_config(const Value& v) {
    static constexpr std::array<std::string_view, 2> kNames = {"min_initial_margin_bps",
                                                               "maintenance_margin_bps"};
    Fields f(v, "MarginConfig", kNames, UnknownMembers::Ignore);
    MarginConfig out;
    out.min_initial_margin_bps = f.req("min_initial_margin_bps", json::as_u64);
    out.maintenance_margin_bps = f.req("maintenance_margin_bps", json::as_u64);
    return f.finish(out);
}

json::Decoded<MarketStructureConfig> decode_market_structure(const Value& v) {
    static constexpr std::array<std::string_view, 2> kNames = {"tick_size", "lot_size"};
    Fields f(v, "MarketStructureConfig", kNames, UnknownMembers::Ignore);
    MarketStructureConfig out;
    out.tick_size = f.req("tick_size", json::as_u64);
    out.lot_size = f.req("lot_size", json::as_u64);
    return f.finish(out);
}

Value encode(const RoleFee& v) {
    return Value::object()
        .add("bps", Value::uint(v.bps))
        .add("direction", Value::string(v.direction == FeeDirection::Pay ? "Pay" : "Rebate"));
}

Value encode(const FeeConfig& v) {
    return Value::object()
        .add("maker", encode(v.maker))
        .add("taker", encode(v.taker))
        .add("exchange_fee_bps", Value::uint(v.exchange_fee_bps));
}

Value encode(const RiskConfig& v) {
    return Value::object()
        .add("max_order_qty", Value::uint(v.max_order_qty))
        .add("circuit_breaker_bps", Value::uint(v.circuit_breaker_bps))
        .add("order_collar_bps", Value::uint(v.order_collar_bps))
        .add("reference_price", Value::uint(v.reference_price));
}

Value encode(const MarginConfig& v) {
    return Value::object()
        .add("min_initial_margin_bps", Value::uint(v.min_initial_margin_bps))
        .add("maintenance_margin_bps", Value::uint(v.maintenance_margin_bps));
}

Value encode(const MarketStructureConfig& v) {
    return Value::object()
        .add("tick_size", Value::uint(v.tick_size))
        .add("lot_size", Value::uint(v.lot_size));
}

}  // namespace zx::api
