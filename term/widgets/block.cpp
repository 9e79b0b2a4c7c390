/*
 * Draws an optional border and title into a buffer and works out the area left for content. Edges
 * go first, then corners, then the title, so later pieces overwrite earlier ones where they share
 * cells. Both methods read the same border and title fields, so these must not change between the
 * two calls.
 */
#include "term/widgets/block.hpp"

namespace term {

namespace {

// Whether `s` is one valid character one column wide, which set_char can write
// without segmenting it again for every cell of a border.
bool one_cell(std::string_view s) {
    if (s.empty()) return false;
    std::size_t i = 0;
    const Grapheme g = next_grapheme(s, i);
    return i == s.size() && g.valid && g.width == 1;
}

}  // namespace

// Does not clip, while render does; pass an area already cut to the buffer, as Chart::render does,
// for the two to agree.
Rect Block::inner(Rect area) const {
    // A title then shares the top border row and takes no row of its own.
    if (borders) return area.inner(1);
    if (title && area.height > 0)
        return Rect{area.x, static_cast<std::uint16_t>(area.y + 1), area.width,
                    static_cast<std::uint16_t>(area.height - 1)};
    return area;
}

void Block::render(Rect area, Buffer& buf) const {
    area = area.intersection(buf.area());
    // From here width and height are at least 1, so the inclusive right and bottom below cannot
    // fall before left and top.
    if (area.empty()) return;
    buf.set_style(area, style);

    const std::uint16_t left = area.x;
    const std::uint16_t top = area.y;
    const auto right = static_cast<std::uint16_t>(area.right() - 1);
    const auto bottom = static_cast<std::uint16_t>(area.bottom() - 1);

    if (borders) {
        const auto edge = [&](std::uint16_t x, std::uint16_t y, std::string_view piece, bool one) {
            if (one)
                buf.set_char(x, y, piece, border_style);
            else
                buf.set_string(x, y, piece, border_style, 1);
        };
        const bool one_h = one_cell(border_set.horizontal);
        const bool one_v = one_cell(border_set.vertical);
        for (std::uint16_t x = left; x <= right; ++x) {
            edge(x, top, border_set.horizontal, one_h);
            edge(x, bottom, border_set.horizontal, one_h);
        }
        for (std::uint16_t y = top; y <= bottom; ++y) {
            edge(left, y, border_set.vertical, one_v);
            edge(right, y, border_set.vertical, one_v);
        }
        // Both loops also wrote the corner cells, so the corners must come after them.
        buf.set_string(left, top, border_set.top_left, border_style, 1);
        buf.set_string(right, top, border_set.top_right, border_style, 1);
        buf.set_string(left, bottom, border_set.bottom_left, border_style, 1);
        buf.set_string(right, bottom, border_set.bottom_right, border_style, 1);
    }

    if (!title) return;
    // Between the corners when bordered, across the whole top row otherwise.
    const std::uint16_t inset = borders ? 1 : 0;
    // Keeps room from reaching zero or wrapping: a bordered area 2 wide has no title space.
    if (area.width <= 2 * inset) return;
    const auto room = static_cast<std::uint16_t>(area.width - 2 * inset);
    // A centred title 4 wide in a bordered area 12 wide has room 10 and offset 3, so it starts at
    // left + 4.
    const std::uint16_t offset = title->alignment == Alignment::Left
                                     ? 0
                                     : align_offset(title->alignment, title->width(), room);
    buf.set_line(static_cast<std::uint16_t>(left + inset + offset), top, *title,
                 static_cast<std::uint16_t>(room - offset));
}

}  // namespace term
