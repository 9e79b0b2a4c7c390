#include "term/widgets/chart.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace term {

namespace {

// Braille dot bits by [row][column] inside one cell.
constexpr std::uint8_t dot_bit[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};

struct Point {
    double x;
    double y;
};

// Rounds a dot coordinate already known to lie in the grid (never negative),
// half away from zero like lround, without the library call.
int round_dot(double v) {
    return static_cast<int>(v + 0.5);
}

// Plot cells seen as a grid of 2 x 4 dots each; y grows downwards.
class DotGrid {
  public:
    DotGrid(std::uint16_t w, std::uint16_t h)
        : w_(w), h_(h), bits_(std::size_t{w} * h, 0), owner_(std::size_t{w} * h, 0) {}

    int dot_width() const { return 2 * w_; }
    int dot_height() const { return 4 * h_; }
    double max_x() const { return dot_width() - 1; }
    double max_y() const { return dot_height() - 1; }

    void set(int x, int y, std::size_t owner) {
        const std::size_t cell = std::size_t(y / 4) * w_ + std::size_t(x / 2);
        bits_[cell] |= dot_bit[y % 4][x % 2];
        owner_[cell] = owner;
    }

    // A cell at a time: the dots of rows y0..y1 it holds are one mask.
    void vertical(int x, double y0, double y1, std::size_t owner) {
        y0 = std::max(y0, 0.0);
        y1 = std::min(y1, max_y());
        if (y0 > y1) return;
        const int side = x % 2;
        const int last = round_dot(y1);
        std::size_t cell = std::size_t(round_dot(y0) / 4) * w_ + std::size_t(x / 2);
        for (int y = round_dot(y0); y <= last; cell += w_) {
            const int row_end = std::min(last, (y | 3));
            std::uint8_t mask = 0;
            for (; y <= row_end; ++y)
                mask |= dot_bit[y % 4][side];
            bits_[cell] |= mask;
            owner_[cell] = owner;
        }
    }

    // Draws the part of segment a-b inside the grid.
    void segment(Point a, Point b, std::size_t owner) {
        if (!clip(a, b)) return;
        int x0 = round_dot(a.x);
        int y0 = round_dot(a.y);
        const int x1 = round_dot(b.x);
        const int y1 = round_dot(b.y);
        const int dx = std::abs(x1 - x0);
        const int dy = -std::abs(y1 - y0);
        const int sx = x0 < x1 ? 1 : -1;
        const int sy = y0 < y1 ? 1 : -1;
        int err = dx + dy;
        for (;;) {
            set(x0, y0, owner);
            if (x0 == x1 && y0 == y1) break;
            const int e2 = 2 * err;
            if (e2 >= dy) err += dy, x0 += sx;
            if (e2 <= dx) err += dx, y0 += sy;
        }
    }

    std::uint8_t bits(std::size_t cell) const { return bits_[cell]; }
    std::size_t owner(std::size_t cell) const { return owner_[cell]; }

  private:
    // Liang-Barsky against [0, max_x] x [0, max_y].
    bool clip(Point& a, Point& b) const {
        const double dx = b.x - a.x;
        const double dy = b.y - a.y;
        if (!std::isfinite(dx) || !std::isfinite(dy)) return false;
        double t0 = 0.0;
        double t1 = 1.0;
        const double p[4] = {-dx, dx, -dy, dy};
        const double q[4] = {a.x, max_x() - a.x, a.y, max_y() - a.y};
        for (int k = 0; k < 4; ++k) {
            if (p[k] == 0.0) {
                if (q[k] < 0.0) return false;
                continue;
            }
            const double t = q[k] / p[k];
            if (p[k] < 0.0) {
                if (t > t1) return false;
                t0 = std::max(t0, t);
            } else {
                if (t < t0) return false;
                t1 = std::min(t1, t);
            }
        }
        const Point start{a.x + t0 * dx, a.y + t0 * dy};
        const Point end{a.x + t1 * dx, a.y + t1 * dy};
        a = {std::clamp(start.x, 0.0, max_x()), std::clamp(start.y, 0.0, max_y())};
        b = {std::clamp(end.x, 0.0, max_x()), std::clamp(end.y, 0.0, max_y())};
        return true;
    }

    std::uint16_t w_;
    std::uint16_t h_;
    std::vector<std::uint8_t> bits_;
    std::vector<std::size_t> owner_;
};

// Maps data values onto dot positions 0..dots-1; a range that is empty or not
// finite puts everything, even NaN, at 0.
struct Scale {
    double lo = 0.0;
    double k = 0.0;

    Scale(const std::array<double, 2>& bounds, int dots) {
        const double range = bounds[1] - bounds[0];
        if (std::isfinite(range) && range > 0.0) {
            lo = bounds[0];
            k = (dots - 1) / range;
        }
    }
    bool flat() const { return k == 0.0; }
    double operator()(double v) const { return flat() ? 0.0 : (v - lo) * k; }
};

// A Scale whose flatness is fixed at compile time, so the per-point loop does
// not test it.
template <bool Flat>
struct FixedScale {
    static constexpr bool flat = Flat;
    double lo;
    double k;
    explicit FixedScale(const Scale& s) : lo(s.lo), k(s.k) {}
    // For a double or a pair of them.
    template <class V>
    V operator()(V v) const {
        if constexpr (Flat)
            return V{};
        else
            return (v - lo) * k;
    }
};

bool finite(double v) {
    return std::abs(v) <= std::numeric_limits<double>::max();
}

// Two doubles side by side, so two points are tested and folded with one instruction each.
using Pair = double __attribute__((vector_size(16)));
using PairMask = std::int64_t __attribute__((vector_size(16)));

Pair pair_of(double v) {
    return Pair{v, v};
}

PairMask finite_lanes(Pair v) {
    const auto magnitude =
        std::bit_cast<Pair>(std::bit_cast<PairMask>(v) & PairMask{INT64_MAX, INT64_MAX});
    return magnitude <= pair_of(std::numeric_limits<double>::max());
}

// The dot positions that round into `column` of a grid `max_x` dots wide: an
// interval, because rounding is monotonic, found from its ideal ends by stepping
// a few representable values. Testing a point against it is two comparisons.
struct ColumnSpan {
    double first;
    double last;
};

// The next representable value below a finite `v`, without the library call.
double next_down(double v) {
    if (v == 0.0) return -std::numeric_limits<double>::denorm_min();
    const auto bits = std::bit_cast<std::uint64_t>(v);
    return std::bit_cast<double>(v > 0.0 ? bits - 1 : bits + 1);
}

ColumnSpan column_span(int column, double max_x) {
    const auto inside = [&](double dx) {
        return dx >= 0.0 && dx <= max_x && round_dot(dx) == column;
    };
    double first = column == 0 ? 0.0 : column - 0.5;
    while (inside(next_down(first)))
        first = next_down(first);
    double last = std::min(column + 0.5, max_x);
    while (!inside(last))
        last = next_down(last);
    return {first, last};
}

// Draws one dataset. Points that fall in the same dot column are merged into a
// vertical run from their lowest to their highest dot, which is exactly what the
// segments between them would draw, so a long series costs one pass over it.
// Inside a run only the scaled y extremes are kept: flipping y onto the grid is
// monotonic, so flipping the two extremes at the run's end gives the same dots
// as flipping every point.
template <class ScaleX, class ScaleY>
[[gnu::noinline]] void draw_points(std::span<const std::pair<double, double>> points,
                                   std::size_t owner, ScaleX sx, ScaleY sy, DotGrid& grid) {
    const double max_x = grid.max_x();
    const double max_y = grid.max_y();
    const auto* p = points.data();
    const auto* const end = p + points.size();
    // Whether p[-1] was drawable; it is then the start of the next segment.
    bool has_prev = false;
    while (p != end) {
        const double dx = sx(p->first);
        const double s = sy(p->second);
        if (!finite(dx) || !finite(s)) {
            has_prev = false;
            ++p;
            continue;
        }
        if (has_prev)
            grid.segment({sx(p[-1].first), max_y - sy(p[-1].second)}, {dx, max_y - s}, owner);
        has_prev = true;
        ++p;
        if (!(dx >= 0.0 && dx <= max_x)) continue;
        const int column = round_dot(dx);
        const ColumnSpan span = column_span(column, max_x);
        // The run: the points after this one whose dots fall in its column. Scaling is
        // monotonic, so the run keeps its lowest and highest price as they are and scales
        // those two; several points at a time.
        const auto* const run_start = p;
        const Pair first = pair_of(span.first);
        const Pair last = pair_of(span.last);
        const auto in_run = [&](Pair x, Pair y) {
            PairMask ok = (sx(x) >= first) & (sx(x) <= last);
            if constexpr (!ScaleY::flat) ok &= finite_lanes(y);
            return ok;
        };
        Pair lo = pair_of(p[-1].second);
        Pair hi = lo;
        // Four at a time while all four belong; the loop below finds where the run ends.
        for (; end - p >= 4; p += 4) {
            Pair q[4];
            std::memcpy(q, p, sizeof q);
            const Pair y01 = __builtin_shufflevector(q[0], q[1], 1, 3);
            const Pair y23 = __builtin_shufflevector(q[2], q[3], 1, 3);
            const PairMask ok = in_run(__builtin_shufflevector(q[0], q[1], 0, 2), y01) &
                                in_run(__builtin_shufflevector(q[2], q[3], 0, 2), y23);
            if (!(ok[0] & ok[1])) break;
            lo = y01 < lo ? y01 : lo;
            hi = y01 > hi ? y01 : hi;
            lo = y23 < lo ? y23 : lo;
            hi = y23 > hi ? y23 : hi;
        }
        for (; end - p >= 2; p += 2) {
            Pair a;
            Pair b;
            std::memcpy(&a, p, sizeof a);
            std::memcpy(&b, p + 1, sizeof b);
            const Pair x = __builtin_shufflevector(a, b, 0, 2);
            const Pair y = __builtin_shufflevector(a, b, 1, 3);
            const PairMask ok = in_run(x, y);
            if (!(ok[0] && ok[1])) {
                if (ok[0]) {
                    lo[0] = std::min(lo[0], y[0]);
                    hi[0] = std::max(hi[0], y[0]);
                    ++p;
                }
                break;
            }
            lo = y < lo ? y : lo;
            hi = y > hi ? y : hi;
        }
        if (end - p == 1) {
            const Pair x = pair_of(p->first);
            const Pair y = pair_of(p->second);
            if (in_run(x, y)[0]) {
                lo[0] = std::min(lo[0], y[0]);
                hi[0] = std::max(hi[0], y[0]);
                ++p;
            }
        }
        double s_lo = sy(std::min(lo[0], lo[1]));
        double s_hi = sy(std::max(hi[0], hi[1]));
        if (!finite(s_lo) || !finite(s_hi)) {
            // A price so far off that its scaled value overflows ends the run there.
            s_lo = s_hi = s;
            for (p = run_start; p != end; ++p) {
                const double y = sy(p->second);
                const double x = sx(p->first);
                if (!(x >= span.first && x <= span.last && finite(y))) break;
                s_lo = std::min(s_lo, y);
                s_hi = std::max(s_hi, y);
            }
        }
        grid.vertical(column, max_y - s_hi, max_y - s_lo, owner);
    }
}

void draw_dataset(const Dataset& ds, std::size_t owner, const Scale& sx, const Scale& sy,
                  DotGrid& grid) {
    const auto with_y = [&](auto fx) {
        if (sy.flat())
            draw_points(ds.series(), owner, fx, FixedScale<true>(sy), grid);
        else
            draw_points(ds.series(), owner, fx, FixedScale<false>(sy), grid);
    };
    if (sx.flat())
        with_y(FixedScale<true>(sx));
    else
        with_y(FixedScale<false>(sx));
}

struct Placed {
    std::uint16_t x;
    std::uint16_t width;
};

// Spreads x labels over [left, right): first flush left, last flush right,
// the others centred on their share; a label that would touch a neighbour is
// left out (the first and last win).
std::vector<std::optional<Placed>> place_x_labels(const std::vector<Span>& labels,
                                                  std::uint16_t left, std::uint16_t right,
                                                  std::uint16_t min_x) {
    const std::size_t n = labels.size();
    std::vector<std::optional<Placed>> out(n);
    const std::uint32_t room = right - left;
    const auto start_of = [&](std::size_t i, std::uint32_t w) -> std::uint32_t {
        std::int64_t s = left;
        if (i + 1 == n && n > 1) {
            s = std::int64_t{right} - w;
        } else if (i > 0) {
            const std::uint64_t step = (i * (room - 1) + (n - 1) / 2) / (n - 1);
            s = std::int64_t{left} + static_cast<std::int64_t>(step) - w / 2;
            s = std::min<std::int64_t>(s, std::int64_t{right} - w);
        }
        return static_cast<std::uint32_t>(std::max<std::int64_t>(s, min_x));
    };
    std::vector<std::uint32_t> start(n), width(n);
    for (std::size_t i = 0; i < n; ++i) {
        width[i] = static_cast<std::uint32_t>(
            std::min<std::size_t>(display_width(labels[i].content), right - min_x));
        start[i] = start_of(i, width[i]);
    }
    const auto place = [&](std::size_t i) {
        out[i] = Placed{static_cast<std::uint16_t>(start[i]), static_cast<std::uint16_t>(width[i])};
    };
    place(0);
    std::uint32_t taken_to = start[0] + width[0];
    std::uint32_t limit = right + 1;
    if (n > 1 && start[n - 1] > taken_to) {
        place(n - 1);
        limit = start[n - 1];
    }
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (start[i] > taken_to && start[i] + width[i] < limit) {
            place(i);
            taken_to = start[i] + width[i];
        }
    }
    return out;
}

void draw_legend(const std::vector<Dataset>& datasets, const Style& style, Rect plot, Buffer& buf) {
    std::size_t entries = 0;
    std::size_t widest = 0;
    for (const auto& ds : datasets) {
        if (ds.name.empty()) continue;
        ++entries;
        widest = std::max(widest, display_width(ds.name));
    }
    if (entries == 0) return;
    const std::size_t w = widest + 2;
    const std::size_t h = entries + 2;
    if (w * 4 > plot.width || h * 4 > plot.height) return;

    const Rect box{static_cast<std::uint16_t>(plot.right() - w), plot.y,
                   static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
    // Blank the box but keep the background under it.
    for (std::uint16_t y = box.y; y < box.bottom(); ++y) {
        for (std::uint16_t x = box.x; x < box.right(); ++x) {
            Cell blank;
            blank.bg = buf.at(x, y).bg;
            blank.set_style(style);
            buf.fill(Rect{x, y, 1, 1}, blank);
        }
    }
    Block frame;
    frame.borders = true;
    frame.border_style = style;
    frame.render(box, buf);
    auto y = static_cast<std::uint16_t>(box.y + 1);
    for (const auto& ds : datasets) {
        if (ds.name.empty()) continue;
        buf.set_string(static_cast<std::uint16_t>(box.x + 1), y++, ds.name, ds.style,
                       static_cast<std::uint16_t>(widest));
    }
}

}  // namespace

namespace {

struct Geometry {
    Rect plot;
    std::size_t y_label_width = 0;
    bool show_x = false;
    bool show_y = false;
};

// `area` is inside the block already.
Geometry geometry(const Axis& x_axis, const Axis& y_axis, Rect area) {
    Geometry g;
    for (const auto& l : y_axis.labels)
        g.y_label_width = std::max(g.y_label_width, display_width(l.content));
    // Each axis needs its labels and line to leave at least one plot cell.
    g.show_y = !y_axis.labels.empty() && area.width >= g.y_label_width + 2;
    g.show_x = !x_axis.labels.empty() && area.height >= 3;
    const auto plot_x = static_cast<std::uint16_t>(area.x + (g.show_y ? g.y_label_width + 1 : 0));
    g.plot = Rect{plot_x, area.y, static_cast<std::uint16_t>(area.right() - plot_x),
                  static_cast<std::uint16_t>(area.height - (g.show_x ? 2 : 0))};
    return g;
}

}  // namespace

Rect Chart::plot_area(Rect area) const {
    if (block) area = block->inner(area);
    if (area.empty()) return Rect{area.x, area.y, 0, 0};
    return geometry(x_axis, y_axis, area).plot;
}

std::vector<std::pair<double, double>> column_envelope(
    std::span<const std::pair<double, double>> points, std::array<double, 2> x_bounds,
    int dot_columns) {
    std::vector<std::pair<double, double>> out;
    if (dot_columns <= 0) return out;
    const Scale sx(x_bounds, dot_columns);
    const double max_x = dot_columns - 1;
    out.reserve(std::min<std::size_t>(points.size(), 4 * std::size_t(dot_columns) + 16));
    const auto* p = points.data();
    const auto* const end = p + points.size();
    while (p != end) {
        const double dx = sx(p->first);
        if (!finite(p->second) || !(dx >= 0.0 && dx <= max_x)) {
            out.push_back(*p++);
            continue;
        }
        // The run of points in this dot column, up to a break: the same interval test the
        // drawing makes, and only the extreme prices kept, without a branch on them.
        const ColumnSpan span = column_span(round_dot(dx), max_x);
        const std::pair<double, double> first = *p;
        const auto* q = p + 1;
        // Four points at a time while all four belong, as the drawing finds its runs.
        const Pair from = pair_of(span.first);
        const Pair to = pair_of(span.last);
        const auto in_run = [&](Pair x, Pair y) {
            const Pair d = (x - pair_of(sx.lo)) * pair_of(sx.k);
            return (d >= from) & (d <= to) & finite_lanes(y);
        };
        Pair lo_v = pair_of(first.second);
        Pair hi_v = lo_v;
        for (; end - q >= 4; q += 4) {
            Pair v[4];
            std::memcpy(v, q, sizeof v);
            const Pair y01 = __builtin_shufflevector(v[0], v[1], 1, 3);
            const Pair y23 = __builtin_shufflevector(v[2], v[3], 1, 3);
            const PairMask ok = in_run(__builtin_shufflevector(v[0], v[1], 0, 2), y01) &
                                in_run(__builtin_shufflevector(v[2], v[3], 0, 2), y23);
            if (!(ok[0] & ok[1])) break;
            lo_v = y01 < lo_v ? y01 : lo_v;
            hi_v = y01 > hi_v ? y01 : hi_v;
            lo_v = y23 < lo_v ? y23 : lo_v;
            hi_v = y23 > hi_v ? y23 : hi_v;
        }
        double lo = std::min(lo_v[0], lo_v[1]);
        double hi = std::max(hi_v[0], hi_v[1]);
        for (; q != end; ++q) {
            const double x = sx(q->first);
            const double y = q->second;
            if (!(x >= span.first && x <= span.last) || !finite(y)) break;
            lo = y < lo ? y : lo;
            hi = y > hi ? y : hi;
        }
        const std::pair<double, double> last = q[-1];
        out.push_back(first);
        if (q - p > 1) {
            // Between the ends every dot of the column from the lowest to the highest is
            // drawn, whatever the order, so both extremes stand at the first point's time.
            if (lo < std::min(first.second, last.second)) out.emplace_back(first.first, lo);
            if (hi > std::max(first.second, last.second)) out.emplace_back(first.first, hi);
            out.push_back(last);
        }
        p = q;
    }
    return out;
}

void Chart::render(Rect area, Buffer& buf) const {
    area = area.intersection(buf.area());
    if (block) {
        block->render(area, buf);
        area = block->inner(area);
    }
    if (area.empty()) return;
    buf.set_style(area, style);

    const Geometry g = geometry(x_axis, y_axis, area);
    const Rect plot = g.plot;
    const bool show_x = g.show_x;
    const bool show_y = g.show_y;
    const std::size_t y_label_width = g.y_label_width;

    if (show_y) {
        const auto axis_x = static_cast<std::uint16_t>(plot.x - 1);
        for (std::uint16_t y = plot.y; y < plot.bottom(); ++y)
            buf.set_char(axis_x, y, "│", y_axis.style);
        const std::size_t n = y_axis.labels.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t up = n == 1 ? 0 : (i * (plot.height - 1u) + (n - 1) / 2) / (n - 1);
            const auto y = static_cast<std::uint16_t>(plot.bottom() - 1 - up);
            const Span& label = y_axis.labels[i];
            const std::size_t w = display_width(label.content);
            buf.set_string(static_cast<std::uint16_t>(area.x + y_label_width - w), y, label.content,
                           y_axis.style.patch(label.style), static_cast<std::uint16_t>(w));
        }
    }
    if (show_x) {
        const std::uint16_t axis_y = plot.bottom();
        for (std::uint16_t x = plot.x; x < plot.right(); ++x)
            buf.set_char(x, axis_y, "─", x_axis.style);
        if (show_y) buf.set_char(static_cast<std::uint16_t>(plot.x - 1), axis_y, "└", x_axis.style);
        const auto label_y = static_cast<std::uint16_t>(axis_y + 1);
        const auto placed = place_x_labels(x_axis.labels, plot.x, plot.right(), area.x);
        for (std::size_t i = 0; i < placed.size(); ++i) {
            if (!placed[i]) continue;
            const Span& label = x_axis.labels[i];
            buf.set_string(placed[i]->x, label_y, label.content, x_axis.style.patch(label.style),
                           placed[i]->width);
        }
    }

    DotGrid grid(plot.width, plot.height);
    const Scale sx(x_axis.bounds, grid.dot_width());
    const Scale sy(y_axis.bounds, grid.dot_height());
    for (std::size_t i = 0; i < datasets.size(); ++i)
        draw_dataset(datasets[i], i, sx, sy, grid);
    for (std::uint16_t cy = 0; cy < plot.height; ++cy) {
        for (std::uint16_t cx = 0; cx < plot.width; ++cx) {
            const std::size_t cell = std::size_t{cy} * plot.width + cx;
            const std::uint8_t bits = grid.bits(cell);
            if (bits == 0) continue;
            // U+2800 + bits in UTF-8.
            const char symbol[3] = {'\xE2', static_cast<char>(0xA0 | (bits >> 6)),
                                    static_cast<char>(0x80 | (bits & 0x3F))};
            buf.set_char(static_cast<std::uint16_t>(plot.x + cx),
                         static_cast<std::uint16_t>(plot.y + cy), std::string_view(symbol, 3),
                         datasets[grid.owner(cell)].style);
        }
    }

    if (y_axis.title) buf.set_line(plot.x, plot.y, *y_axis.title, plot.width);
    if (x_axis.title) {
        const std::uint16_t offset =
            align_offset(Alignment::Right, x_axis.title->width(), plot.width);
        buf.set_line(static_cast<std::uint16_t>(plot.x + offset),
                     static_cast<std::uint16_t>(plot.bottom() - 1), *x_axis.title,
                     static_cast<std::uint16_t>(plot.width - offset));
    }
    draw_legend(datasets, style.patch(legend_style), plot, buf);
}

}  // namespace term
