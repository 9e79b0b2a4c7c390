#pragma once
// What a panel shows or highlights, built by the frame for each draw.

#include <cstdint>
#include <optional>

namespace zx::tui {

struct PanelFocus {
    std::optional<std::uint64_t> asset_id;
    std::optional<std::uint64_t> arena_id;
    std::optional<std::uint64_t> participant_key;
};

}  // namespace zx::tui
