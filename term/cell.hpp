#pragma once
// One terminal cell: a grapheme with its colours and modifiers, stored inline.

#include <cstdint>
#include <cstring>
#include <string_view>

#include "term/color.hpp"
#include "term/style.hpp"

namespace term {

// Trivially copyable, no padding bytes, fully initialised: buffers are
// compared and copied as plain memory, which keeps diffing cheap.
struct Cell {
    static constexpr std::size_t max_symbol = 14;

    char symbol[max_symbol] = {' '};
    std::uint8_t symbol_len = 1;
    // 0: the second half of a wide character drawn in the cell to its left.
    std::uint8_t width = 1;
    Color fg{};
    Color bg{};
    std::uint8_t modifiers = mod::none;
    std::uint8_t reserved[3] = {0, 0, 0};

    std::string_view sym() const { return {symbol, symbol_len}; }

    // Stores `s`, or U+FFFD when it is longer than max_symbol.
    void set_symbol(std::string_view s, std::uint8_t display_width);
    void set_style(const Style& style) {
        if (style.fg) fg = *style.fg;
        if (style.bg) bg = *style.bg;
        modifiers = static_cast<std::uint8_t>((modifiers & ~style.remove) | style.add);
    }
    void reset() { *this = Cell{}; }

    bool operator==(const Cell& o) const { return std::memcmp(this, &o, sizeof(Cell)) == 0; }
};

static_assert(sizeof(Cell) == 28);

}  // namespace term
