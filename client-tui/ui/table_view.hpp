#pragma once
// A dashboard table: columns declared once with the order they hide in, rows of plain text
// cells, drawn so that no value is cut (see term/columns.hpp for how the columns fit).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "term/buffer.hpp"
#include "term/columns.hpp"
#include "term/style.hpp"

namespace zx::tui {

struct TableCell {
    std::string text;
    term::Style style{};
};

struct TableRow {
    std::vector<TableCell> cells;      // one per column
    std::optional<term::Style> style;  // patched over the whole row (a highlight)
    bool rule = false;                 // a "─" line across the table, in the first cell's style
    bool note = false;  // the first cell's text across the table; it widens no column
};

struct TableView {
    std::span<const term::ColumnSpec> columns;
    std::span<const std::uint8_t> hide_order;
    bool header = true;
    term::Style header_style{};
    std::vector<TableRow> rows;  // the rows that show, top first
    std::uint16_t spacing = 1;
    // A list the user moves through: every row starts with a gutter, where the selected row
    // (`marked`) shows kMarker, so the highlight is seen in every theme whatever its colours.
    bool gutter = false;
    std::optional<std::size_t> marked;
    term::Style marker_style{};
    // The column the rows are sorted by: its header carries kSortUp or kSortDown.
    std::optional<std::size_t> sorted;
    bool descending = false;
};

inline constexpr std::string_view kSortUp = "▲";
inline constexpr std::string_view kSortDown = "▼";

// A column's header as drawn, with the sort mark when the rows follow it.
std::string header_text(const TableView& t, std::size_t column);

inline constexpr std::string_view kMarker = "▶";
inline constexpr std::uint16_t kGutterWidth = 2;

// How a selected row is highlighted: the theme's selection colour behind the cells, which keep
// their own colours (a gain stays green), in bold.
term::Style selected_row_style(term::Color selection);

// The width of each column in `room` cells (0: hidden), from the rows' widest cells.
std::vector<std::uint16_t> table_widths(const TableView& t, std::uint16_t room);

// Draws the header and as many rows as fit, from the top of `area`.
void draw_table(term::Buffer& buf, term::Rect area, const TableView& t);

// The first of `total` rows to show in `room` rows so that `selected` is visible, as a
// list scrolled just far enough shows it.
std::size_t first_visible(std::size_t total, std::optional<std::size_t> selected, std::size_t room);

}  // namespace zx::tui
