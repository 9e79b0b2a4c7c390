/*
 * Lays out and draws a table of header, rows, rules and notes, with an optional gutter for a row
 * marker. table_widths measures the texts and lets term::fit_columns share out the room; a width
 * of 0 means the column is hidden, and draw_cells skips it together with its spacing. draw_table
 * starts at the first entry of t.rows and stops at the bottom of the area, so scrolling has to be
 * settled before the rows are handed over, and t.marked counts within those same rows.
 */
#include "client-tui/ui/table_view.hpp"

#include <algorithm>

#include "term/text.hpp"

namespace zx::tui {

term::Style selected_row_style(term::Color selection) {
    return term::Style{}.with_bg(selection).with_mod(term::mod::bold);
}

std::string header_text(const TableView& t, std::size_t column) {
    std::string text(t.columns[column].header);
    if (t.sorted == column) text += t.descending ? kSortDown : kSortUp;
    return text;
}

std::vector<std::uint16_t> table_widths(const TableView& t, std::uint16_t room) {
    if (t.gutter) room = room > kGutterWidth ? static_cast<std::uint16_t>(room - kGutterWidth) : 0;
    std::vector<std::uint16_t> widest(t.columns.size(), 0);
    const auto widen = [&](std::size_t i, std::string_view text) {
        widest[i] = static_cast<std::uint16_t>(std::min<std::size_t>(
            std::max<std::size_t>(widest[i], term::display_width(text)), 0xFFFF));
    };
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
        // Measured with its sort mark, so that a sorted column asks for room for the arrow as
        // well.
        if (t.header) widen(i, header_text(t, i));
    }
    for (const TableRow& row : t.rows) {
        // Rules and notes run across the columns; measuring a long note would widen the first
        // column for nothing.
        if (row.rule || row.note) continue;
        for (std::size_t i = 0; i < row.cells.size() && i < widest.size(); ++i)
            widen(i, row.cells[i].text);
    }
    return term::fit_columns(t.columns, widest, t.hide_order, room, t.spacing);
}

namespace {

void draw_cells(term::Buffer& buf, std::uint16_t x0, std::uint16_t y, std::uint16_t right,
                std::span<const term::ColumnSpec> columns, const std::vector<std::uint16_t>& widths,
                std::uint16_t spacing, const auto& text_of) {
    // Wider than the 16-bit coordinates, so adding widths cannot wrap before the check against
    // right. With x0 = 2, spacing 1 and widths 5, 0 and 4, the visible columns start at 2 and 8.
    std::uint32_t x = x0;
    bool first = true;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (widths[i] == 0) continue;
        if (!first) x += spacing;
        first = false;
        if (x >= right) return;
        const auto [text, style] = text_of(i);
        const std::string shown = term::ellipsize(text, widths[i]);
        const std::uint16_t offset =
            term::align_offset(columns[i].align, term::display_width(shown), widths[i]);
        // The last column may reach past the right edge. Its text is aligned within the full width
        // and then clipped to what is left of the area.
        const auto room = static_cast<std::uint16_t>(std::min<std::uint32_t>(widths[i], right - x));
        if (offset < room) {
            buf.set_string(static_cast<std::uint16_t>(x + offset), y, shown, style,
                           static_cast<std::uint16_t>(room - offset));
        }
        x += widths[i];
    }
}

}  // namespace

void draw_table(term::Buffer& buf, term::Rect area, const TableView& t) {
    area = area.intersection(buf.area());
    if (area.empty()) return;
    // Taken before the area is narrowed, because table_widths subtracts the gutter itself; doing
    // it afterwards would subtract it twice. whole keeps the gutter, so header and row styles
    // cover it too.
    const std::vector<std::uint16_t> widths = table_widths(t, area.width);
    const term::Rect whole = area;
    if (t.gutter) {
        const auto g = std::min(kGutterWidth, area.width);
        area.x = static_cast<std::uint16_t>(area.x + g);
        area.width = static_cast<std::uint16_t>(area.width - g);
    }
    std::uint32_t used = 0;
    bool any = false;
    for (const std::uint16_t w : widths) {
        if (w == 0) continue;
        used += w + (any ? t.spacing : 0);
        any = true;
    }
    const auto table_width = static_cast<std::uint16_t>(std::min<std::uint32_t>(used, area.width));

    std::uint16_t y = area.y;
    if (t.header) {
        buf.set_style(term::Rect{whole.x, y, whole.width, 1}, t.header_style);
        draw_cells(buf, area.x, y, area.right(), t.columns, widths, t.spacing, [&](std::size_t i) {
            return std::pair{header_text(t, i), t.header_style};
        });
        ++y;
    }
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        const TableRow& row = t.rows[i];
        if (y >= area.bottom()) break;
        const term::Rect line{whole.x, y, whole.width, 1};
        if (row.rule) {
            std::string rule;
            for (std::uint16_t i = 0; i < table_width; ++i)
                rule += "─";
            const term::Style style = row.cells.empty() ? term::Style{} : row.cells[0].style;
            buf.set_string(area.x, y, rule, style, area.width);
        } else if (row.note) {
            if (!row.cells.empty()) {
                buf.set_string(area.x, y, term::ellipsize(row.cells[0].text, table_width),
                               row.cells[0].style, table_width);
            }
        } else {
            draw_cells(buf, area.x, y, area.right(), t.columns, widths, t.spacing,
                       [&](std::size_t i) {
                           static const TableCell blank;
                           // A row may have fewer cells than there are columns; the rest are drawn
                           // as blank cells.
                           const TableCell& c = i < row.cells.size() ? row.cells[i] : blank;
                           return std::pair{c.text, c.style};
                       });
        }
        // Applied after the cells, so a selection background lies over their own styles. The
        // marker follows last, or this style would change its look as well.
        if (row.style) buf.set_style(line, *row.style);
        if (t.gutter && t.marked == i && whole.width >= kGutterWidth) {
            buf.set_string(whole.x, y, kMarker, t.marker_style, kGutterWidth);
        }
        ++y;
    }
}

std::size_t first_visible(std::size_t total, std::optional<std::size_t> selected,
                          std::size_t room) {
    if (!selected || *selected >= total || room == 0) return 0;
    // Scrolls just far enough to put the selected row last: with room for 10, row 12 gives 3, so
    // rows 3 to 12 show, while row 5 gives 0. No selection, or one past the end of the list, shows
    // the top.
    return *selected >= room ? *selected - room + 1 : 0;
}

}  // namespace zx::tui
