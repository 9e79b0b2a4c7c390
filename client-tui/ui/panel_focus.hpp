#pragma once
// What a panel shows or highlights, built by the frame for each draw.

#include <cstdint>
#include <optional>

#include "client-tui/screens.hpp"

namespace zx::tui {

struct PanelFocus {
    std::optional<std::uint64_t> asset_id;
    std::optional<std::uint64_t> arena_id;
    std::optional<std::uint64_t> participant_key;
    Moves moves = Moves::Nothing;  // the list ↑/↓ move on this screen: it shows its marker
};

}  // namespace zx::tui
