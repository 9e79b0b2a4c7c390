#pragma once
// A bordered box with an optional title; other widgets draw into its inner area.

#include <cstdint>
#include <optional>
#include <string_view>

#include "term/buffer.hpp"
#include "term/rect.hpp"
#include "term/style.hpp"
#include "term/text.hpp"

namespace term {

struct BorderSet {
    std::string_view top_left, top_right, bottom_left, bottom_right, vertical, horizontal;
};

namespace borders {
inline constexpr BorderSet plain{"┌", "┐", "└", "┘", "│", "─"};
inline constexpr BorderSet rounded{"╭", "╮", "╰", "╯", "│", "─"};
inline constexpr BorderSet double_line{"╔", "╗", "╚", "╝", "║", "═"};
}  // namespace borders

struct Block {
    bool borders = false;  // all four sides or none
    BorderSet border_set = borders::plain;
    Style border_style{};
    Style style{};                // applied to the whole area first
    std::optional<Line> title;    // drawn on the top border from the left corner + 1

    // The area left for content.
    Rect inner(Rect area) const;
    void render(Rect area, Buffer& buf) const;
};

}  // namespace term
