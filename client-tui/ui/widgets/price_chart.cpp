#include "client-tui/ui/widgets/price_chart.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "client-tui/data/quote.hpp"
#include "client-tui/data/selection.hpp"
#include "client-tui/ui/format.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "term/columns.hpp"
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

// The samples timed inside [from, to]: one slice, since a history is ordered by time.
std::span<const Point> window_of(const PriceSamples& samples, double from, double to) {
    const auto by_time = [](const Point& pt, double t) { return pt.first < t; };
    const Point* first = std::lower_bound(samples.begin(), samples.end(), from, by_time);
    const Point* last = std::upper_bound(first, samples.end(), to,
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

}  // namespace

ChartModel chart_model(const DashboardData& d, const PanelFocus& focus, bool zoom_keys,
                       std::chrono::steady_clock::time_point now) {
    ChartModel m;
    if (!focus.asset_id) return m;
    m.key = ChartKey{*focus.asset_id, focus.arena_id.value_or(0)};
    m.symbol = asset_symbol(d, *focus.asset_id);
    m.zoom_keys = zoom_keys;
    m.stale = market_stale_for(d, now);
    // A stale quote is not a price of now: the history gets a gap, not a flat line.
    if (const auto b = d.books.find(*focus.asset_id); b != d.books.end() && !m.stale) {
        if (const auto mid = quote_mid(b->second.best_bid, b->second.best_ask)) {
            m.sample = price_value(*mid);
        }
    }
    return m;
}

void take_window(ChartModel& m, PriceHistories& histories,
                 std::chrono::steady_clock::time_point now) {
    if (!m.key) return;
    if (m.sample) {
        const auto [it, created] = histories.try_emplace(*m.key);
        if (created) it->second.origin = now;
        it->second.push(ms_since(it->second.origin, now), *m.sample);
    }
    const auto it = histories.find(*m.key);
    if (it == histories.end()) return;
    const PriceHistory& h = it->second;
    m.has_history = true;
    m.zoom = h.zoom;
    m.has_samples = !h.points.empty();
    if (!m.has_samples) return;
    const double window_ms = zoom_level(m.zoom).window_ms;
    const double now_ms = ms_since(h.origin, now);
    if (window_ms > 0.0) {
        m.t_start = std::max(now_ms - window_ms, 0.0);
        m.t_end = now_ms;
    } else {
        m.t_start = h.points.front().first;
        m.t_end = std::max(now_ms, m.t_start + 1.0);
    }
    m.points = window_of(h.points, m.t_start, m.t_end);
}

void draw_price_chart(term::Buffer& buf, term::Rect area, DashboardState& state,
                      const PanelFocus& focus, bool zoom_keys,
                      std::chrono::steady_clock::time_point now) {
    ChartModel m;
    {
        const auto lock = state.read_lock();
        m = chart_model(state.data(), focus, zoom_keys, now);
    }
    const auto lock = state.history_lock();
    take_window(m, state.price_histories(), now);
    draw_price_chart(buf, area, m);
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
    if (!m.has_samples) {
        draw_message(buf, area, std::move(block), {muted_line("  Waiting for data…")});
        return;
    }
    if (m.points.empty()) {
        draw_message(buf, area, std::move(block), {muted_line("  No data in window")});
        return;
    }

    const PriceRange range = price_range(m.points);
    double lo = range.lo;
    double hi = range.hi;
    const double last = m.points.back().second;
    if (lo > hi) lo = hi = 0.0;  // nothing but NaN
    const double span = std::max(hi - lo, 0.5);
    const double pad = span * 0.05;
    const double y_lo = lo - pad;
    const double y_hi = hi + pad;

    term::Chart chart;
    chart.block = std::move(block);
    chart.legend_style = fg_style(p.muted).with_bg(p.bg);
    chart.x_axis.bounds = {m.t_start, m.t_end};
    chart.x_axis.style = fg_style(p.muted);
    chart.y_axis.bounds = {y_lo, y_hi};
    chart.y_axis.style = fg_style(p.muted);
    for (int i = 0; i < 5; ++i) {
        const double at = m.t_start + i * (m.t_end - m.t_start) / 4.0;
        chart.x_axis.labels.push_back(time_label((m.t_end - at) / 1000.0, p));
        chart.y_axis.labels.emplace_back(format_price(y_lo + i * (y_hi - y_lo) / 4.0),
                                         fg_style(p.muted));
    }
    chart.datasets.push_back(term::Dataset{"",
                                           {{m.t_start, last}, {m.t_end, last}},
                                           fg_style(term::Color::named(term::Named::DarkGray))});
    chart.datasets.push_back(term::Dataset{fmt::format(" {} ", format_price(last)),
                                           {},
                                           fg_style(m.stale ? p.muted : p.info),
                                           m.points});
    chart.render(area, buf);
}

}  // namespace zx::tui
