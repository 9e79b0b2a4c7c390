#pragma once
// Asset info: an asset's reference data and trading configuration.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "term/buffer.hpp"
#include "term/text.hpp"

namespace zx::tui {

struct AssetInfoModel {
    std::optional<std::uint64_t> asset_id;  // none: an empty panel
    std::string symbol;
    std::optional<std::string> name;
    std::optional<std::string> detail;
    std::optional<std::uint8_t> session_state;  // none without a book
    std::optional<api::AssetSpec> spec;
};

AssetInfoModel asset_info_model(const DashboardData& d, const PanelFocus& focus);
void draw_asset_info(term::Buffer& buf, term::Rect area, const AssetInfoModel& m);

// A label padded to five characters after a space, in muted, then the value after a space.
term::Line info_line(std::string_view label, std::string value, term::Color color);

// A tick or lot size: raw values below 10000 as integers, larger ones as prices.
std::string size_text(std::uint64_t raw);

}  // namespace zx::tui
