#pragma once
// Every market's mid price since login, kept by the aggregator from the books it applies and
// thinned so that all histories together stay within a fixed memory budget.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace zx::tui {

// (milliseconds since login, price). A NaN price marks a break: nothing was received for the
// market between the points on either side, so nothing is drawn there.
using ChartPoint = std::pair<double, double>;

// All histories together, whatever the number of markets (4,000 busy markets fit).
inline constexpr std::size_t kChartMemoryBudget = std::size_t{32} << 20;
// The chart on screen keeps every point of this last stretch.
inline constexpr double kChartDetailMs = 15 * 60 * 1000.0;
// A chart on screen keeps at most this many points; a market off screen its share of the budget.
inline constexpr std::size_t kChartDetailPoints = std::size_t{1} << 15;
inline constexpr std::size_t kChartMinPoints = 64;
// Books this far apart leave a break: the relay was silent or down in between.
inline constexpr double kChartGapMs = 5000.0;

// One market's points, oldest first. Older points are thinned, never dropped: a chart of the
// whole history always starts at the first mid received.
class PriceHistory {
  public:
    // Appends a mid, after a break when `gap`. A flat run keeps only its two ends.
    void add(double t_ms, double price, bool gap, std::size_t cap);
    // The book has no mid from `t_ms` on.
    void mark_gap(double t_ms);
    // Halves the resolution of the points older than `keep_from_ms` (of the older half when
    // those are few) until at most `cap` remain; each group of four keeps its lowest and its
    // highest price, so a spike survives thinning.
    void thin(std::size_t cap, double keep_from_ms);

    std::span<const ChartPoint> points() const { return points_; }
    bool empty() const { return points_.empty(); }
    std::size_t size() const { return points_.size(); }
    std::size_t bytes() const { return points_.capacity() * sizeof(ChartPoint); }

    std::uint64_t link_epoch = 0;  // the link the last point came over

  private:
    void halve(std::size_t from, std::size_t to);
    std::vector<ChartPoint> points_;
};

// Which market's chart is on screen: set by the main thread, read by the aggregator.
struct ChartWatch {
    std::atomic<std::uint64_t> asset{0};  // 0: none
};

// The histories of every market, keyed by asset id; only the aggregator writes them.
class PriceHistories {
  public:
    using Clock = std::chrono::steady_clock;

    PriceHistories() = default;  // from now, within kChartMemoryBudget
    explicit PriceHistories(Clock::time_point origin, std::size_t budget = kChartMemoryBudget);

    // A book's mid at `now`; none when one side is empty, which breaks the line.
    void record(std::uint64_t asset, std::optional<double> mid, Clock::time_point now);
    // The relay went down: the next point of every market starts after a break.
    void link_lost() { ++link_epoch_; }

    const PriceHistory* find(std::uint64_t asset) const;
    double ms_since_origin(Clock::time_point t) const;
    Clock::time_point origin() const { return origin_; }
    // The points' storage of every history, with what each history costs besides.
    std::size_t bytes() const;
    // How many points a market off screen keeps with this many markets.
    std::size_t share(std::size_t markets) const;

    void follow(std::shared_ptr<const ChartWatch> watch) { watch_ = std::move(watch); }

  private:
    Clock::time_point origin_ = Clock::now();
    std::size_t budget_ = kChartMemoryBudget;
    std::uint64_t link_epoch_ = 0;
    std::map<std::uint64_t, PriceHistory> by_asset_;
    std::shared_ptr<const ChartWatch> watch_;
};

}  // namespace zx::tui
