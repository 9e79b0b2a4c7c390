#pragma once
// Fitting a table's columns into the width it has: text columns give way first, then whole
// columns are hidden, least important first; no other value is ever cut.
//
// The fit, for columns with specs S and widest cells N (header included), in `room` cells
// with `spacing` between neighbours:
//  1. Each column wants max(S.width, N) and needs N: the width of its values is padding it
//     can give up. A text column (S.shrink_to > 0) needs only min(S.shrink_to, N): its
//     text may be cut with "…".
//  2. While the needs of the shown columns and their gaps exceed `room`, the next column of
//     `hide_order` is hidden. Columns not named there are never hidden (a panel too small
//     even for them cuts them at its edge, as it must).
//  3. What the shown columns want beyond `room` is taken first from padding, then from
//     text, the leftmost column first each time, each down to what it needs. Room left
//     over stays unused at the right: no column stretches, so on a wide panel a name stays
//     beside its figures.
//
// Worked example, spacing 1: SYM (width 5, values 3 wide), NAME (width 18, values 20 wide,
// shrink to 6), MID (width 9, values 6 wide), RET (width 7, values 6 wide), hide order
// [RET]. In room 50 the wants 5+20+9+7+3 = 44 fit and 6 cells stay unused: 5, 20, 9, 7.
// In room 40, 4 is taken from padding (SYM 2, MID 2): 3, 20, 7, 7. In room 30, after all
// padding (SYM 2, MID 3, RET 1) NAME gives 8: 3, 12, 6, 6. In room 20 the needs
// 3+6+6+6+3 = 24 do not fit: RET is hidden and NAME gets 20 - (3+6+2) = 9.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "term/text.hpp"

namespace term {

struct ColumnSpec {
    std::string_view header;
    std::uint16_t width = 0;      // the width its values usually take
    std::uint16_t shrink_to = 0;  // text that may be cut with "…" down to this; 0: never cut
    Alignment align = Alignment::Left;
};

// One width per column; 0 for a hidden one.
std::vector<std::uint16_t> fit_columns(std::span<const ColumnSpec> specs,
                                       std::span<const std::uint16_t> widest,
                                       std::span<const std::uint8_t> hide_order, std::uint16_t room,
                                       std::uint16_t spacing);

// `s` whole when it takes at most `width` columns, otherwise as much as fits before a
// closing "…" (a wide character that would straddle the cut is left out).
std::string ellipsize(std::string_view s, std::uint16_t width);

// `s` broken into lines of at most `width` columns, at spaces where it can be (a word
// longer than a line is broken where the line ends). Empty for an empty `s`.
std::vector<std::string> wrap_words(std::string_view s, std::uint16_t width);

}  // namespace term
