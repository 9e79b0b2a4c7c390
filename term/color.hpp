#pragma once
// Colours a cell can carry: the terminal's reset, its named palette, or 24-bit RGB.

#include <cstdint>

namespace term {

enum class Named : std::uint8_t {
    Black,
    Red,
    Green,
    Yellow,
    Blue,
    Magenta,
    Cyan,
    Gray,
    DarkGray,
    LightRed,
    LightGreen,
    LightYellow,
    LightBlue,
    LightMagenta,
    LightCyan,
    White,
};

// Four bytes, no padding: cells compare and copy as plain memory.
struct Color {
    enum class Kind : std::uint8_t { Reset, Named, Rgb };

    Kind kind = Kind::Reset;
    std::uint8_t r = 0;  // the Named value when kind == Named
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    static constexpr Color reset() { return Color{}; }
    static constexpr Color named(Named n) {
        return Color{Kind::Named, static_cast<std::uint8_t>(n), 0, 0};
    }
    static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return Color{Kind::Rgb, r, g, b};
    }
    // 0xRRGGBB
    static constexpr Color hex(std::uint32_t v) {
        return rgb(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                   static_cast<std::uint8_t>(v));
    }

    constexpr bool operator==(const Color&) const = default;
};

}  // namespace term
