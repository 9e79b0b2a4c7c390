#pragma once
// The exchange assets the simulator lists: what the admin service tells a session about them
// and what the market relay needs to trade them.

#include <cstdint>
#include <span>

#include "client-api/admin/records.hpp"
#include "client-api/json/value.hpp"

namespace zx::sim {

struct CatalogAsset {
    std::uint64_t asset_id = 0;
    const char* symbol = "";
    const char* name = "";
    const char* detail = "";
    std::uint64_t reference_price = 0;   // ten-thousandths; also where its price walk starts
    std::uint64_t tick_size = 0;         // ten-thousandths
    std::uint32_t volatility_ticks = 0;  // largest move of the mid price per step
};

// The cash asset of every exchange session; it has no book.
inline constexpr std::uint64_t kBankAssetId = 9;

std::span<const CatalogAsset> exchange_catalog();

api::AssetSpec asset_spec(const CatalogAsset& a);
// {"name": …, "detail": …}
json::Value asset_description(const CatalogAsset& a);

}  // namespace zx::sim
