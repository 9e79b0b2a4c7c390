#include "client-tui/data/price_history.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zx::tui {
namespace {

// What a history costs besides its points: its map node, the vector and the link epoch.
constexpr std::size_t kHistoryOverhead = 96;

bool is_break(const ChartPoint& p) {
    return std::isnan(p.second);
}

}  // namespace

void PriceHistory::add(double t_ms, double price, bool gap, std::size_t cap) {
    if (!points_.empty()) t_ms = std::max(t_ms, points_.back().first);  // time never runs back
    const std::size_t n = points_.size();
    if (!gap && n >= 2 && points_[n - 1].second == price && points_[n - 2].second == price) {
        points_.back().first = t_ms;  // the flat run grows; its middle draws nothing
        return;
    }
    // The capacity stays within the cap: growth by doubling would overshoot the budget.
    if (points_.capacity() < n + 2) points_.reserve(std::clamp<std::size_t>(2 * n, 16, cap));
    if (gap && n > 0 && !is_break(points_.back())) {
        points_.emplace_back(points_.back().first, std::numeric_limits<double>::quiet_NaN());
    }
    points_.emplace_back(t_ms, price);
}

void PriceHistory::mark_gap(double t_ms) {
    if (points_.empty() || is_break(points_.back())) return;
    points_.emplace_back(std::max(t_ms, points_.back().first),
                         std::numeric_limits<double>::quiet_NaN());
}

void PriceHistory::halve(std::size_t from, std::size_t to) {
    ChartPoint* p = points_.data();
    std::size_t out = from;
    for (std::size_t i = from; i < to;) {
        if (is_break(p[i])) {
            if (out == 0 || !is_break(p[out - 1])) p[out++] = p[i];
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < std::min(i + 4, to) && !is_break(p[end]))
            ++end;
        std::size_t lo = i;
        std::size_t hi = i;
        for (std::size_t k = i + 1; k < end; ++k) {
            if (p[k].second < p[lo].second) lo = k;
            if (p[k].second > p[hi].second) hi = k;
        }
        // Written behind the reading position: a group of n points yields at most min(n, 2).
        const std::size_t first = std::min(lo, hi);
        const std::size_t second = std::max(lo, hi);
        p[out++] = p[first];
        if (second != first) p[out++] = p[second];
        i = end;
    }
    points_.erase(points_.begin() + static_cast<std::ptrdiff_t>(out),
                  points_.begin() + static_cast<std::ptrdiff_t>(to));
}

void PriceHistory::thin(std::size_t cap, double keep_from_ms) {
    while (points_.size() > cap && points_.size() > 2) {
        const std::size_t n = points_.size();
        const auto recent =
            std::lower_bound(points_.begin(), points_.end(), keep_from_ms,
                             [](const ChartPoint& pt, double t) { return pt.first < t; });
        auto older = static_cast<std::size_t>(recent - points_.begin());
        // Too few old points to make room: the recent ones give way too, oldest first.
        if (older < n / 4) older = n / 2;
        halve(1, older);  // the first point stays: the whole history starts where it did
        if (points_.size() == n) break;
    }
    if (points_.capacity() > std::max(cap, points_.size()) + 2) points_.shrink_to_fit();
}

PriceHistories::PriceHistories(Clock::time_point origin, std::size_t budget)
    : origin_(origin), budget_(budget) {}

double PriceHistories::ms_since_origin(Clock::time_point t) const {
    return std::chrono::duration<double, std::milli>(t - origin_).count();
}

std::size_t PriceHistories::share(std::size_t markets) const {
    // The chart on screen may hold its full detail on top of its share.
    const std::size_t reserved = (kChartDetailPoints + 2) * sizeof(ChartPoint);
    const std::size_t left = budget_ > reserved ? budget_ - reserved : 0;
    const std::size_t each = left / std::max<std::size_t>(markets, 1);
    const std::size_t points =
        each > kHistoryOverhead ? (each - kHistoryOverhead) / sizeof(ChartPoint) : 0;
    return std::clamp(points, kChartMinPoints, kChartDetailPoints);
}

void PriceHistories::record(std::uint64_t asset, std::optional<double> mid, Clock::time_point now) {
    const double t = ms_since_origin(now);
    auto it = by_asset_.find(asset);
    if (it == by_asset_.end()) {
        if (!mid) return;  // nothing to break yet
        it = by_asset_.try_emplace(asset).first;
    }
    PriceHistory& h = it->second;
    const bool watched = watch_ && watch_->asset.load(std::memory_order_relaxed) == asset;
    const std::size_t cap = watched ? kChartDetailPoints : share(by_asset_.size());
    // Room for the point and a break before it.
    if (h.size() + 2 > cap) {
        h.thin(cap - 2, watched ? t - kChartDetailMs : -std::numeric_limits<double>::infinity());
    }
    if (!mid) {
        h.mark_gap(t);
        return;
    }
    const bool gap =
        !h.empty() && (h.link_epoch != link_epoch_ || t - h.points().back().first > kChartGapMs);
    h.link_epoch = link_epoch_;
    h.add(t, *mid, gap, cap);
}

const PriceHistory* PriceHistories::find(std::uint64_t asset) const {
    const auto it = by_asset_.find(asset);
    return it == by_asset_.end() ? nullptr : &it->second;
}

std::size_t PriceHistories::bytes() const {
    std::size_t total = 0;
    for (const auto& [asset, h] : by_asset_)
        total += h.bytes() + kHistoryOverhead;
    return total;
}

}  // namespace zx::tui
