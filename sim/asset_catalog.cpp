/*
 * Turns a fixed table of simulated assets into the spec and the JSON description handed to a
 * session.
 */
#include "sim/asset_catalog.hpp"

namespace zx::sim {
namespace {

// Prices and ticks are in ten-thousandths: 1'250'000 is 125.00, a tick of 100 is 0.01, and 3
// volatility ticks let AUR move at most 0.03 per step.
constexpr CatalogAsset kCatalog[] = {
    {1, "AUR", "Aurora Metals", "Simulated industrial metals producer", 1'250'000, 100, 3},
    {2, "BOR", "Boreal Energy", "Simulated wind and hydro utility", 480'000, 100, 2},
    {3, "COB", "Cobalt Grain", "Simulated agricultural commodities trader", 2'075'000, 500, 2},
};

}  // namespace

std::span<const CatalogAsset> exchange_catalog() {
    return kCatalog;
}

api::AssetSpec asset_spec(const CatalogAsset& a) {
    api::AssetSpec s;
    s.fees.maker = {1, api::FeeDirection::Rebate};
    s.fees.taker = {3, api::FeeDirection::Pay};
    s.fees.exchange_fee_bps = 1;
    // In basis points, 1000 is 10% and 500 is 5%.
    s.risk = {.max_order_qty = 10'000,
              .circuit_breaker_bps = 1000,
              .order_collar_bps = 500,
              .reference_price = a.reference_price};
    s.margins = {1000, 500};
    s.market_structure = {a.tick_size, 1};
    return s;
}

json::Value asset_description(const CatalogAsset& a) {
    return json::Value::object()
        .add("name", json::Value::string(a.name))
        .add("detail", json::Value::string(a.detail));
}

}  // namespace zx::sim
