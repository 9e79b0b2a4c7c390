#pragma once
// The dashboard's key map.

#include "client-tui/app.hpp"
#include "term/event.hpp"

namespace zx::tui {

// Keys on screens 1 to 6 (Control+C/Q is handled before). Returns true when
// the loop must end now.
bool handle_dashboard_key(App& app, const term::KeyEvent& key);

inline constexpr std::uint32_t kTabNext[7] = {0, 2, 4, 4, 6, 6, 1};
inline constexpr std::uint32_t kTabPrev[7] = {0, 6, 1, 1, 2, 2, 4};

}  // namespace zx::tui
