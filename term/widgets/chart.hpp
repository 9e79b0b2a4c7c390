#pragma once
// A two-axis line chart drawn in Braille dots (2 x 4 dots per cell).

#include <array>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "term/buffer.hpp"
#include "term/text.hpp"
#include "term/widgets/block.hpp"

namespace term {

struct Axis {
    std::optional<Line> title;
    std::array<double, 2> bounds{0.0, 0.0};
    std::vector<Span> labels;  // spread evenly from the low bound to the high bound
    Style style{};             // axis line and default label style
};

struct Dataset {
    std::string name;                               // legend entry; empty: not in the legend
    std::vector<std::pair<double, double>> points;  // (x, y), drawn as connected segments
    Style style{};
    // Drawn instead of `points` when not empty, so a long series is drawn where it is
    // kept; it must outlive the render call.
    std::span<const std::pair<double, double>> borrowed{};

    std::span<const std::pair<double, double>> series() const {
        return borrowed.empty() ? std::span<const std::pair<double, double>>(points) : borrowed;
    }
};

struct Chart {
    std::vector<Dataset> datasets;
    Axis x_axis;
    Axis y_axis;
    Style style{};
    Style legend_style{};  // the legend box: its frame and the cells under its entries
    std::optional<Block> block;

    // The legend sits in the top-right corner of the plot and is shown only when
    // it needs at most a quarter of the plot's width and height. Labels and axes
    // are dropped when the area is too small to hold them beside a plot. Axis
    // titles are laid over the plot: y at its top left, x at its bottom right.
    void render(Rect area, Buffer& buf) const;
    // Where the dots go inside `area`: the block, labels and axis lines taken off.
    Rect plot_area(Rect area) const;
};

// The points of a series that draw exactly the dots the whole series draws on a plot
// `dot_columns` dots wide over `x_bounds`: in each dot column its first point, its lowest and
// highest and its last, in order. A point whose y is not finite is kept as the break it is.
std::vector<std::pair<double, double>> column_envelope(
    std::span<const std::pair<double, double>> points, std::array<double, 2> x_bounds,
    int dot_columns);

}  // namespace term
