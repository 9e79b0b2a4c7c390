#pragma once
// Rows of styled cells under an optional header, with a selected row kept in view.

#include <cstddef>
#include <optional>
#include <vector>

#include "term/buffer.hpp"
#include "term/layout.hpp"
#include "term/text.hpp"
#include "term/widgets/block.hpp"

namespace term {

struct Row {
    std::vector<Line> cells;
    Style style{};
    std::uint16_t height = 1;
    std::uint16_t bottom_margin = 0;
};

// Lives in the application state; render() adjusts the offset so the selected
// row stays visible.
struct TableState {
    std::size_t offset = 0;
    std::optional<std::size_t> selected;
};

struct Table {
    std::optional<Row> header;
    std::vector<Row> rows;
    std::vector<Constraint> widths;  // one per column
    std::uint16_t column_spacing = 1;
    Style style{};
    Style highlight_style{};          // patched onto the selected row
    std::string highlight_symbol;     // drawn before every row when a row is selected (may be empty)
    std::optional<Block> block;

    void render(Rect area, Buffer& buf, TableState& state) const;
    void render(Rect area, Buffer& buf) const;  // no selection
};

}  // namespace term
