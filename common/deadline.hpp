#pragma once
// The sooner of two deadlines, either of which may be absent (absent: no deadline).

#include <algorithm>
#include <chrono>
#include <optional>

namespace zx {

inline std::optional<std::chrono::steady_clock::time_point> earliest(
    std::optional<std::chrono::steady_clock::time_point> a,
    std::optional<std::chrono::steady_clock::time_point> b) {
    if (!a) return b;
    if (!b) return a;
    return std::min(*a, *b);
}

}  // namespace zx
