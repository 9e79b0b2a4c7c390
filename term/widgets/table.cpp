/*
 * Draws a table top down: the block, then the header, then as many whole rows as fit. Column
 * positions are computed once, and the header and all rows share them, so the cells line up. The
 * caller's TableState carries the scroll offset from one render to the next; it is corrected after
 * the header has taken its space, because only then is the room for rows known.
 */
#include "term/widgets/table.hpp"

#include <algorithm>

namespace term {

namespace {

struct Column {
    std::uint16_t x;
    std::uint16_t width;
};

// A height of 0 counts as 1, so each row moves the drawing position down.
std::uint16_t row_height(const Row& r) {
    return std::max<std::uint16_t>(r.height, 1);
}

// Column positions for a table body starting at `x` with `room` columns: the
// constraints share what the spacing leaves; columns pushed past the edge get
// no width.
std::vector<Column> layout_columns(std::span<const Constraint> widths, std::uint16_t spacing,
                                   std::uint16_t x, std::uint16_t room) {
    std::vector<Column> cols;
    if (widths.empty()) return cols;
    // Spacing lies between columns only: three columns with spacing 1 in 10 cells leave 8 to
    // share. The sums are 32-bit so they cannot wrap at 65535.
    const std::uint32_t gaps = std::uint32_t{spacing} * (widths.size() - 1);
    const auto usable = static_cast<std::uint16_t>(room > gaps ? room - gaps : 0);
    const std::vector<Rect> parts = split(Rect{x, 0, usable, 1}, Direction::Horizontal, widths);
    const std::uint32_t end = std::uint32_t{x} + room;
    std::uint32_t pos = x;
    for (const Rect& p : parts) {
        // Clips a column that crosses the right edge; one that starts at or beyond it gets width
        // 0, which draw_row skips.
        const std::uint32_t w = pos < end ? std::min<std::uint32_t>(p.width, end - pos) : 0;
        cols.push_back({static_cast<std::uint16_t>(std::min<std::uint32_t>(pos, end)),
                        static_cast<std::uint16_t>(w)});
        pos += std::uint32_t{p.width} + spacing;
    }
    return cols;
}

void draw_row(const Row& row, Rect r, const std::vector<Column>& cols, Buffer& buf) {
    buf.set_style(r, row.style);
    // Surplus cells or columns are ignored, so rows may be shorter or longer than the column list.
    const std::size_t n = std::min(row.cells.size(), cols.size());
    for (std::size_t j = 0; j < n; ++j) {
        const Line& line = row.cells[j];
        const Column& c = cols[j];
        if (c.width == 0) continue;
        buf.set_style(Rect{c.x, r.y, c.width, r.height}, line.style);
        const std::uint16_t offset = align_offset(line.alignment, line.width(), c.width);
        buf.set_line(static_cast<std::uint16_t>(c.x + offset), r.y, line,
                     static_cast<std::uint16_t>(c.width - offset));
    }
}

// The first row to draw so that the selected one is visible in `avail` rows:
// unchanged when it already is, otherwise the nearest offset that shows it.
std::size_t visible_offset(const std::vector<Row>& rows, std::size_t offset,
                           std::optional<std::size_t> selected, std::uint32_t avail) {
    if (rows.empty()) return 0;
    offset = std::min(offset, rows.size() - 1);
    if (!selected) return offset;
    const std::size_t sel = *selected;
    if (sel < offset) return sel;
    // Sums the rows from the offset through the selected one, leaving out the selected row's
    // bottom margin, which may fall off the edge. With one-line rows without margins, offset 0,
    // selection 5 and 3 free rows, the sum is 6; dropping three rows gives offset 3.
    std::uint64_t used = 0;
    for (std::size_t i = offset; i <= sel; ++i)
        used += row_height(rows[i]) + (i < sel ? rows[i].bottom_margin : 0);
    while (used > avail && offset < sel) {
        used -= row_height(rows[offset]) + rows[offset].bottom_margin;
        ++offset;
    }
    return offset;
}

}  // namespace

void Table::render(Rect area, Buffer& buf, TableState& state) const {
    area = area.intersection(buf.area());
    if (block) {
        block->render(area, buf);
        area = block->inner(area);
    }
    if (area.empty()) return;
    buf.set_style(area, style);

    std::optional<std::size_t> selected;
    // A selection past the last row counts as none for this render; state.selected itself is not
    // changed.
    if (state.selected && *state.selected < rows.size()) selected = state.selected;
    const auto symbol_width = static_cast<std::uint16_t>(
        selected ? std::min<std::size_t>(display_width(highlight_symbol), area.width) : 0);
    const std::vector<Column> cols =
        layout_columns(widths, column_spacing, static_cast<std::uint16_t>(area.x + symbol_width),
                       static_cast<std::uint16_t>(area.width - symbol_width));

    const std::uint32_t bottom = area.bottom();
    std::uint32_t y = area.y;
    if (header) {
        const std::uint32_t h = std::min<std::uint32_t>(row_height(*header), bottom - y);
        draw_row(
            *header,
            Rect{area.x, static_cast<std::uint16_t>(y), area.width, static_cast<std::uint16_t>(h)},
            cols, buf);
        y = std::min<std::uint32_t>(y + h + header->bottom_margin, bottom);
    }

    state.offset = visible_offset(rows, state.offset, selected, bottom - y);
    for (std::size_t i = state.offset; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const std::uint16_t h = row_height(row);
        // A row that does not fit whole ends the drawing, whereas the header is cut to the space
        // left.
        if (y + h > bottom) break;
        const Rect r{area.x, static_cast<std::uint16_t>(y), area.width, h};
        draw_row(row, r, cols, buf);
        if (selected && i == *selected) {
            // Applied after draw_row so that it patches the row and cell styles already in the
            // buffer.
            buf.set_style(r, highlight_style);
            buf.set_string(area.x, r.y, highlight_symbol, Style{}, symbol_width);
        }
        y += std::uint32_t{h} + row.bottom_margin;
    }
}

void Table::render(Rect area, Buffer& buf) const {
    TableState state;
    render(area, buf, state);
}

}  // namespace term
