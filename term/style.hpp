/*
 * Styles are small values: the with and without methods return a changed copy, and patch() folds a
 * second style over the first with the second winning. An unset colour means "leave what is
 * there", which differs from setting one. Modifiers are bit masks held in two sets, and a change
 * moves a bit from one set to the other.
 */
#pragma once
// A style patch: colours and modifiers to lay over whatever a cell already has.

#include <cstdint>
#include <optional>

#include "term/color.hpp"

namespace term {

namespace mod {
inline constexpr std::uint8_t none = 0;
inline constexpr std::uint8_t bold = 1 << 0;
inline constexpr std::uint8_t dim = 1 << 1;
inline constexpr std::uint8_t italic = 1 << 2;
inline constexpr std::uint8_t underline = 1 << 3;
inline constexpr std::uint8_t reversed = 1 << 4;
}  // namespace mod

struct Style {
    std::optional<Color> fg;
    std::optional<Color> bg;
    std::uint8_t add = mod::none;     // modifiers switched on
    std::uint8_t remove = mod::none;  // modifiers switched off

    constexpr Style with_fg(Color c) const {
        Style s = *this;
        s.fg = c;
        return s;
    }
    constexpr Style with_bg(Color c) const {
        Style s = *this;
        s.bg = c;
        return s;
    }
    constexpr Style with_mod(std::uint8_t m) const {
        Style s = *this;
        s.add = static_cast<std::uint8_t>(s.add | m);
        // Taking the bit out of the opposite set lets the latest call win instead of leaving it
        // both on and off.
        s.remove = static_cast<std::uint8_t>(s.remove & ~m);
        return s;
    }
    constexpr Style without_mod(std::uint8_t m) const {
        Style s = *this;
        s.remove = static_cast<std::uint8_t>(s.remove | m);
        s.add = static_cast<std::uint8_t>(s.add & ~m);
        return s;
    }
    // `other` laid over this style.
    constexpr Style patch(const Style& other) const {
        Style s = *this;
        if (other.fg) s.fg = other.fg;
        if (other.bg) s.bg = other.bg;
        // For bold added here and a patch that removes bold and adds italic, add becomes (1 & ~1)
        // | 4 = 4 and remove becomes (0 & ~4) | 1 = 1.
        s.add = static_cast<std::uint8_t>((s.add & ~other.remove) | other.add);
        s.remove = static_cast<std::uint8_t>((s.remove & ~other.add) | other.remove);
        return s;
    }

    constexpr bool operator==(const Style&) const = default;
};

inline constexpr Style fg(Color c) {
    return Style{}.with_fg(c);
}

}  // namespace term
