#pragma once
// The login screen: servers with reachability, credentials, runtime choice, status and hints.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "client-tui/app.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

void draw_login(term::Buffer& buf, term::Rect area, const App& app);

// When the picture next changes by itself (a spinner on screen takes its next step), or none
// while nothing on screen moves.
std::optional<std::chrono::steady_clock::time_point> login_next_change(const App& app);

// `s` whole when shorter than `cut_from` bytes, otherwise its first `keep`
// bytes (cut back to a character boundary) followed by "…".
std::string shorten(std::string_view s, std::size_t keep, std::size_t cut_from);

inline constexpr std::string_view kSpinner[10] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};

}  // namespace zx::tui
