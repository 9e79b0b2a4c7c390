/*
 * Value geometry on unsigned 16-bit cells with half-open edges, so a point test and an overlap
 * both compare against the first column and row outside. Sums are widened to 32 bits and capped,
 * because a wrapped edge would land left of or above its own origin.
 */
#pragma once
// A rectangle of cells on the screen.

#include <algorithm>
#include <cstdint>

namespace term {

struct Rect {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;

    // Widening one factor first keeps the product in unsigned 32 bits; 65535 * 65535 fits there
    // but would overflow the int both factors promote to.
    constexpr std::uint32_t area() const { return std::uint32_t{width} * height; }
    constexpr bool empty() const { return width == 0 || height == 0; }
    constexpr std::uint16_t left() const { return x; }
    constexpr std::uint16_t top() const { return y; }
    // One past the last column / row, saturating at 65535.
    constexpr std::uint16_t right() const {
        return static_cast<std::uint16_t>(
            std::min<std::uint32_t>(std::uint32_t{x} + width, 0xFFFF));
    }
    constexpr std::uint16_t bottom() const {
        return static_cast<std::uint16_t>(
            std::min<std::uint32_t>(std::uint32_t{y} + height, 0xFFFF));
    }
    constexpr bool contains(std::uint16_t cx, std::uint16_t cy) const {
        return cx >= x && cx < right() && cy >= y && cy < bottom();
    }
    // The rectangle shrunk by `m` cells on every side (empty when too small).
    constexpr Rect inner(std::uint16_t m) const {
        if (width < 2 * m || height < 2 * m) return Rect{x, y, 0, 0};
        return Rect{static_cast<std::uint16_t>(x + m), static_cast<std::uint16_t>(y + m),
                    static_cast<std::uint16_t>(width - 2 * m),
                    static_cast<std::uint16_t>(height - 2 * m)};
    }
    constexpr Rect intersection(const Rect& o) const {
        const auto x1 = std::max(x, o.x);
        const auto y1 = std::max(y, o.y);
        const auto x2 = std::min(right(), o.right());
        const auto y2 = std::min(bottom(), o.bottom());
        // Rectangles that only touch share no cell: columns 0-4 and 5-9 give x1 = x2 = 5. Testing
        // first also keeps the subtractions below from wrapping.
        if (x2 <= x1 || y2 <= y1) return Rect{x1, y1, 0, 0};
        return Rect{x1, y1, static_cast<std::uint16_t>(x2 - x1),
                    static_cast<std::uint16_t>(y2 - y1)};
    }

    constexpr bool operator==(const Rect&) const = default;
};

}  // namespace term
