#include "client-tui/ui/widgets/price_chart.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "client-tui/data/lookups.hpp"
#include "client-tui/data/quote.hpp"
#include "client-tui/ui/format.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "term/columns.hpp"
#include "term/widgets/chart.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {

namespace {

using Point = std::pair<double, double>;

void draw_message(term::Buffer& buf, term::Rect area, term::Block block, term::Text text) {
    term::Paragraph para;
    para.block = std::move(block);
    para.text = std::move(text);
    para.render(area, buf);
}

term::Line muted_line(std::string text) {
    return term::Line(std::move(text), fg_style(palette().muted));
}

struct PriceRange {
    double lo = INFINITY;  // both infinite when no price is a number
    double hi = -INFINITY;
};

// The samples timed inside [from, to]: one slice, since a history is ordered by time.
std::span<const Point> window_of(std::span<const Point> points, double from, double to) {
    const auto by_time = [](const Point& pt, double t) { return pt.first < t; };
    const auto first = std::lower_bound(points.begin(), points.end(), from, by_time);
    const auto last = std::upper_bound(first, points.end(), to,
                                       [](double t, const Point& pt) { return t < pt.first; });
    return {first, last};
}

// Lowest and highest price, NaN left out: `x < lo ? x : lo` keeps lo for a NaN. Each
// sample is loaded whole as a pair of lanes (the time lane is ignored) into four running
// pairs, so the comparisons do not wait on each other; out of line, since inlined into
// the crowded caller the running values were kept on the stack.
[[gnu::noinline]] PriceRange price_range(std::span<const Point> points) {
    using Lanes = double __attribute__((vector_size(16)));
    constexpr Lanes up{INFINITY, INFINITY};
    constexpr Lanes down{-INFINITY, -INFINITY};
    Lanes lo[4] = {up, up, up, up};
    Lanes hi[4] = {down, down, down, down};
    const Point* p = points.data();
    const Point* const end = p + points.size();
    for (; end - p >= 4; p += 4) {
        for (int k = 0; k < 4; ++k) {
            Lanes v;
            std::memcpy(&v, p + k, sizeof v);
            lo[k] = v < lo[k] ? v : lo[k];
            hi[k] = v > hi[k] ? v : hi[k];
        }
    }
    for (; p != end; ++p) {
        Lanes v;
        std::memcpy(&v, p, sizeof v);
        lo[0] = v < lo[0] ? v : lo[0];
        hi[0] = v > hi[0] ? v : hi[0];
    }
    PriceRange r;
    for (int k = 0; k < 4; ++k) {
        r.lo = lo[k][1] < r.lo ? lo[k][1] : r.lo;
        r.hi = hi[k][1] > r.hi ? hi[k][1] : r.hi;
    }
    return r;
}

// " ◆ PRICE — {title} [zoom] ", shortened to the panel: the prefix goes first, then the
// title gives way with an ellipsis; the zoom window is always read.
std::string chart_title(const std::string& title, const std::string& zoom_text,
                        std::optional<std::chrono::steady_clock::duration> stale,
                        std::uint16_t width) {
    const std::size_t room = width > 2 ? width - 2u : 0u;
    std::string full = stale_title(fmt::format(" ◆ PRICE — {}{} {} ", title, "", zoom_text), stale);
    if (term::display_width(full) <= room) return full;
    const std::string tail = stale_title(fmt::format(" {} ", zoom_text), stale);
    const std::size_t tail_w = term::display_width(tail) + 1;
    const std::size_t name_room = room > tail_w ? room - tail_w : 0;
    const std::string core = title.substr(1, title.size() - 2);  // without its own spaces
    return fmt::format(" {}{}", term::ellipsize(core, static_cast<std::uint16_t>(name_room)), tail);
}

// "-{n}s" or "-{n}m" with `decimals`, trailing zeros dropped; "now" for what rounds to 0.
std::string time_label(double seconds_ago, int decimals, bool minutes) {
    const double value = minutes ? seconds_ago / 60.0 : seconds_ago;
    std::string text = fmt::format("{:.{}f}", value, decimals);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    if (seconds_ago < std::pow(10.0, -decimals) || text == "0") return "now";
    return fmt::format("-{}{}", text, minutes ? "m" : "s");
}

// The plot's frame without its data: the block, both axes and their labels.
term::Chart axes(const ChartModel& m, term::Block block) {
    const Palette p = palette();
    term::Chart chart;
    chart.block = std::move(block);
    chart.legend_style = fg_style(p.muted).with_bg(p.bg);
    chart.x_axis.bounds = {m.t_start, m.t_end};
    chart.x_axis.style = fg_style(p.muted);
    chart.y_axis.bounds = {m.y_lo, m.y_hi};
    chart.y_axis.style = fg_style(p.muted);
    for (const std::string& x : m.x_labels)
        chart.x_axis.labels.emplace_back(x, fg_style(x == "now" ? p.fg : p.muted));
    for (const std::string& y : m.y_labels)
        chart.y_axis.labels.emplace_back(y, fg_style(p.muted));
    return chart;
}

}  // namespace

std::vector<std::string> time_labels(double t_start_ms, double t_end_ms) {
    std::array<double, 5> ago{};
    for (int i = 0; i < 5; ++i) {
        const double at = t_start_ms + i * (t_end_ms - t_start_ms) / 4.0;
        ago[static_cast<std::size_t>(i)] = (t_end_ms - at) / 1000.0;
    }
    const auto distinct = [](const std::vector<std::string>& l) {
        for (std::size_t i = 1; i < l.size(); ++i) {
            if (!l[i].empty() && l[i] == l[i - 1]) return false;
        }
        return true;
    };
    const auto make = [&](int decimals, std::optional<bool> minutes) {
        std::vector<std::string> l;
        for (const double x : ago)
            l.push_back(time_label(x, decimals, minutes.value_or(x >= 60.0)));
        return l;
    };
    // Whole seconds or minutes, each as its value needs; where two would read the same, one
    // unit for the window with as many decimals as it takes.
    std::vector<std::string> labels = make(0, std::nullopt);
    const bool minutes = ago[0] >= 120.0;
    for (int decimals = 0; !distinct(labels) && decimals <= 2; ++decimals)
        labels = make(decimals, minutes);
    // A window of a few milliseconds: repeats are left blank, the newest end keeps its label.
    std::size_t kept = labels.size() - 1;
    for (std::size_t i = kept; i-- > 0;) {
        if (labels[i] == labels[kept]) {
            labels[i].clear();
        } else {
            kept = i;
        }
    }
    return labels;
}

int tick_decimals(std::uint64_t tick_size) {
    if (tick_size == 0) return 2;
    int decimals = 4;
    while (decimals > 0 && tick_size % 10 == 0) {
        tick_size /= 10;
        --decimals;
    }
    return decimals;
}

ChartModel chart_model(const DashboardData& d, const PanelFocus& focus, bool zoom_keys,
                       std::uint8_t zoom, term::Rect area,
                       std::chrono::steady_clock::time_point now) {
    ChartModel m;
    if (!focus.asset_id) return m;
    const std::uint64_t asset = *focus.asset_id;
    m.key = ChartKey{asset, focus.arena_id.value_or(0)};
    m.symbol = asset_symbol(d, asset);
    m.zoom_keys = zoom_keys;
    m.zoom = zoom;
    m.stale = market_stale_for(d, now);
    const PriceHistory* h = d.price_history.find(asset);
    if (!h || h->empty()) return m;
    m.has_history = true;

    const std::span<const Point> all = h->points();
    const double window_ms = zoom_level(zoom).window_ms;
    const double now_ms = d.price_history.ms_since_origin(now);
    if (window_ms > 0.0) {
        m.t_start = std::max(now_ms - window_ms, 0.0);
        m.t_end = now_ms;
    } else {
        m.t_start = all.front().first;
        m.t_end = std::max(now_ms, m.t_start + 1.0);
    }
    const std::span<const Point> window = window_of(all, m.t_start, m.t_end);
    const PriceRange range = price_range(window);
    if (range.lo > range.hi) return m;  // nothing but breaks in the window
    for (auto it = window.rbegin(); it != window.rend(); ++it) {
        if (!std::isnan(it->second)) {
            m.last = it->second;
            break;
        }
    }

    std::uint64_t tick = 0;
    if (const auto info = d.asset_info.find(asset); info != d.asset_info.end()) {
        tick = info->second.market_structure.tick_size;
    }
    const int decimals = m.decimals = tick_decimals(tick);
    const double span = std::max(range.hi - range.lo, 0.5);
    const double pad = span * 0.05;
    m.y_lo = range.lo - pad;
    m.y_hi = range.hi + pad;
    // At least four ticks high, so that no two price labels read the same.
    if (const double least = 4.0 * price_value(tick); m.y_hi - m.y_lo < least) {
        const double mid = (m.y_lo + m.y_hi) / 2.0;
        m.y_lo = mid - least / 2.0;
        m.y_hi = mid + least / 2.0;
    }
    for (int i = 0; i < 5; ++i) {
        m.y_labels.push_back(
            fmt::format("{:.{}f}", m.y_lo + i * (m.y_hi - m.y_lo) / 4.0, decimals));
    }
    m.x_labels = time_labels(m.t_start, m.t_end);
    const term::Rect plot = axes(m, panel_block("")).plot_area(area);
    m.points = term::column_envelope(window, {m.t_start, m.t_end}, 2 * plot.width);
    return m;
}

void draw_price_chart(term::Buffer& buf, term::Rect area, const ChartModel& m) {
    const Palette p = palette();
    if (!m.key) {
        panel_block(fmt::format(" {} ", label(L::price_chart_title)), fg_style(p.muted))
            .render(area, buf);
        return;
    }
    const auto [asset, arena] = *m.key;
    const std::string title = arena != 0
                                  ? fmt::format(" Arena #{} — {} #{} ", arena, m.symbol, asset)
                                  : fmt::format(" {} #{} ", m.symbol, asset);
    if (!m.has_history) {
        draw_message_panel(buf, area, panel_block(stale_title(title, m.stale)),
                           label(L::waiting_market));
        return;
    }

    const ZoomLevel level = zoom_level(m.zoom);
    // The hint names keys only where they work.
    const std::string zoom_text =
        m.zoom_keys ? fmt::format("[{}  +/-]", level.label) : fmt::format("[{}]", level.label);
    term::Block block = panel_block(chart_title(title, zoom_text, m.stale, area.width));
    if (!m.last) {
        draw_message(buf, area, std::move(block), {muted_line("  No data in window")});
        return;
    }
    term::Chart chart = axes(m, std::move(block));
    chart.datasets.push_back(term::Dataset{"",
                                           {{m.t_start, *m.last}, {m.t_end, *m.last}},
                                           fg_style(term::Color::named(term::Named::DarkGray))});
    chart.datasets.push_back(term::Dataset{fmt::format(" {:.{}f} ", *m.last, m.decimals),
                                           {},
                                           fg_style(m.stale ? p.muted : p.info),
                                           m.points});
    chart.render(area, buf);
}

}  // namespace zx::tui
