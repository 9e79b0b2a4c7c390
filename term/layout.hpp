#pragma once
// Splitting a rectangle into rows or columns by constraints.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "term/rect.hpp"

namespace term {

enum class Direction : std::uint8_t { Horizontal, Vertical };

struct Constraint {
    enum class Kind : std::uint8_t { Length, Min, Max, Percentage, Fill };
    Kind kind;
    std::uint16_t value;

    constexpr bool operator==(const Constraint&) const = default;
};

constexpr Constraint Length(std::uint16_t n) {
    return {Constraint::Kind::Length, n};
}
constexpr Constraint Min(std::uint16_t n) {
    return {Constraint::Kind::Min, n};
}
constexpr Constraint Max(std::uint16_t n) {
    return {Constraint::Kind::Max, n};
}
constexpr Constraint Percentage(std::uint16_t p) {
    return {Constraint::Kind::Percentage, p};
}
constexpr Constraint Fill(std::uint16_t weight) {
    return {Constraint::Kind::Fill, weight};
}

// Always exactly constraints.size() rectangles, laid out in order without gaps
// or overlaps inside `area`; deterministic integer rounding.
//
// The solver, along the split axis of length L:
//  1. Demands: Length(n) and Min(n) ask for n; Percentage(p) for p% of L, rounded
//     down on the running total of all percentages so remainders carry forward
//     (33%,33%,33% of 50 give 16,17,16); Max and Fill ask for nothing yet.
//  2. Demands beyond L are taken back from the last constraint first, each down
//     to zero, so earlier constraints keep their size.
//  3. What is left goes to Max constraints in order, each up to its n; then to
//     the Fill constraints by weight (all weights 0 count as 1 each); with no
//     Fill, the Min constraints share it equally. Shares are rounded down on the
//     running total so the last one gets the remainder: Fill(1) x3 of 10 give
//     3,3,4. Space nobody takes stays unused after the last rectangle.
std::vector<Rect> split(Rect area, Direction dir, std::span<const Constraint> constraints);
inline std::vector<Rect> split(Rect area, Direction dir, std::initializer_list<Constraint> cs) {
    return split(area, dir, std::span<const Constraint>(cs.begin(), cs.size()));
}
inline std::vector<Rect> rows(Rect area, std::initializer_list<Constraint> cs) {
    return split(area, Direction::Vertical, cs);
}
inline std::vector<Rect> columns(Rect area, std::initializer_list<Constraint> cs) {
    return split(area, Direction::Horizontal, cs);
}

}  // namespace term
