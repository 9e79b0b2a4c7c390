#include "client-tui/ui/widgets/price_chart.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/ui/format.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "client-tui/ui/widgets/asset_list.hpp"
#include "term/widgets/chart.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {

ZoomLevel zoom_level(std::uint8_t zoom) {
    static constexpr std::array<ZoomLevel, kMaxZoom + 1> levels = {{
        {"ALL", 0.0},
        {"15m", 900000.0},
        {"10m", 600000.0},
        {"5m", 300000.0},
        {"1m", 60000.0},
        {"30s", 30000.0},
        {"10s", 10000.0},
        {"5s", 5000.0},
    }};
    return levels[std::min(zoom, kMaxZoom)];
}

namespace {

using Point = std::pair<double, double>;

double ms_since(std::chrono::steady_clock::time_point origin,
                std::chrono::steady_clock::time_point now) {
    return std::chrono::duration<double, std::milli>(now - origin).count();
}

void draw_message(term::Buffer& buf, term::Rect area, term::Block block, term::Text text) {
    term::Paragraph para;
    para.block = std::move(block);
    para.text = std::move(text);
    para.render(area, buf);
}

term::Line muted_line(std::string text) {
    return term::Line(std::move(text), fg_style(palette().muted));
}

// Seconds before the window's end, as the horizontal axis shows them.
term::Span time_label(double seconds_ago, const Palette& p) {
    if (seconds_ago < 1.0) return term::Span("now", fg_style(p.fg));
    if (seconds_ago < 60.0)
        return term::Span(fmt::format("-{:.0f}s", seconds_ago), fg_style(p.muted));
    return term::Span(fmt::format("-{:.0f}m", seconds_ago / 60.0), fg_style(p.muted));
}

struct PriceRange {
    double lo = INFINITY;  // both infinite when no price is a number
    double hi = -INFINITY;
};

// Copies the history's points timed inside [from, to], in order, and returns
// their price range, reading the history once. Kept out of line so its running
// range stays in registers rather than in the caller's crowded frame.
[[gnu::noinline]] PriceRange copy_window(const std::deque<Point>& history, double from,
                                         double to, std::vector<Point>& points) {
    points.resize(history.size());
    double lo = INFINITY;
    double hi = -INFINITY;
    Point* kept = points.data();
    for (const Point& pt : history) {
        if (!(pt.first >= from && pt.first <= to)) continue;
        *kept++ = pt;
        const double price = pt.second;
        if (std::isnan(price)) continue;
        lo = price < lo ? price : lo;
        hi = price > hi ? price : hi;
    }
    points.resize(static_cast<std::size_t>(kept - points.data()));
    return {lo, hi};
}

}  // namespace

void draw_price_chart(term::Buffer& buf, term::Rect area, DashboardState& state,
                      const PanelFocus& focus) {
    draw_price_chart(buf, area, state, focus, std::chrono::steady_clock::now());
}

void draw_price_chart(term::Buffer& buf, term::Rect area, DashboardState& state,
                      const PanelFocus& focus, std::chrono::steady_clock::time_point now) {
    const Palette p = palette();
    if (!focus.asset_id) {
        panel_block(fmt::format(" {} ", label(L::price_chart_title)), fg_style(p.muted))
            .render(area, buf);
        return;
    }
    const std::uint64_t asset = *focus.asset_id;
    const std::uint64_t arena = focus.arena_id.value_or(0);

    std::optional<double> sample;
    std::string symbol;
    {
        const auto lock = state.read_lock();
        const DashboardData& d = state.data();
        const auto name = d.asset_names.find(asset);
        symbol = name != d.asset_names.end() ? name->second : fmt::format("#{}", asset);
        if (const auto b = d.books.find(asset); b != d.books.end()) {
            if (const auto mid = quote_mid(b->second.best_bid, b->second.best_ask)) {
                sample = price_value(*mid);
            }
        }
    }
    const std::string title = arena != 0 ? fmt::format(" Arena #{} — {} #{} ", arena, symbol, asset)
                                         : fmt::format(" {} #{} ", symbol, asset);

    // Taken only after the read lock is gone: the two locks are never held together.
    std::vector<Point> points;
    std::uint8_t zoom = kDefaultZoom;
    bool has_history = false;
    double t_start = 0.0;
    double t_end = 0.0;
    double lo = INFINITY;
    double hi = -INFINITY;
    {
        const auto lock = state.history_lock();
        auto& histories = state.price_histories();
        const std::pair key{asset, arena};
        if (sample) {
            const auto [it, created] = histories.try_emplace(key);
            if (created) it->second.origin = now;
            it->second.push(ms_since(it->second.origin, now), *sample);
        }
        const auto it = histories.find(key);
        if (it == histories.end()) {
            draw_message(
                buf, area, panel_block(title),
                {term::Line(""), muted_line(fmt::format("  {}", label(L::waiting_market)))});
            return;
        }
        const PriceHistory& h = it->second;
        zoom = h.zoom;
        has_history = !h.points.empty();
        if (has_history) {
            const double window_ms = zoom_level(zoom).window_ms;
            const double now_ms = ms_since(h.origin, now);
            if (window_ms > 0.0) {
                t_start = std::max(now_ms - window_ms, 0.0);
                t_end = now_ms;
            } else {
                t_start = h.points.front().first;
                t_end = std::max(now_ms, t_start + 1.0);
            }
            const PriceRange range = copy_window(h.points, t_start, t_end, points);
            lo = range.lo;
            hi = range.hi;
        }
    }

    const ZoomLevel level = zoom_level(zoom);
    term::Block block =
        panel_block(fmt::format(" ◆ PRICE — {}{} [{}  +/-] ", title, "", level.label));
    if (!has_history) {
        draw_message(buf, area, std::move(block), {muted_line("  Waiting for data…")});
        return;
    }
    if (points.empty()) {
        draw_message(buf, area, std::move(block), {muted_line("  No data in window")});
        return;
    }

    const double last = points.back().second;
    if (lo > hi) lo = hi = 0.0;  // nothing but NaN
    const double span = std::max(hi - lo, 0.5);
    const double pad = span * 0.05;
    const double y_lo = lo - pad;
    const double y_hi = hi + pad;

    term::Chart chart;
    chart.block = std::move(block);
    chart.x_axis.bounds = {t_start, t_end};
    chart.x_axis.style = fg_style(p.muted);
    chart.y_axis.bounds = {y_lo, y_hi};
    chart.y_axis.style = fg_style(p.muted);
    for (int i = 0; i < 5; ++i) {
        const double at = t_start + i * (t_end - t_start) / 4.0;
        chart.x_axis.labels.push_back(time_label((t_end - at) / 1000.0, p));
        chart.y_axis.labels.emplace_back(format_price(y_lo + i * (y_hi - y_lo) / 4.0),
                                         fg_style(p.muted));
    }
    chart.datasets.push_back(term::Dataset{
        "", {{t_start, last}, {t_end, last}}, fg_style(term::Color::named(term::Named::DarkGray))});
    chart.datasets.push_back(term::Dataset{fmt::format(" {} ", format_price(last)),
                                           std::move(points), fg_style(p.info)});
    chart.render(area, buf);
}

}  // namespace zx::tui
