#pragma once
// A chart's mid-price samples and zoom level, kept per (asset, arena) by the dashboard state.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zx::tui {

inline constexpr std::uint8_t kMaxZoom = 7;
inline constexpr std::uint8_t kDefaultZoom = 4;  // one minute
inline constexpr std::size_t kPriceHistoryCapacity = 20000;

// The newest kPriceHistoryCapacity (ms since origin, price) samples of one chart, oldest
// first, always contiguous so a window of them is drawn without a copy. The storage is
// allocated and touched in full with the first sample: a chart's memory does not creep up
// while its history fills, and the occasional slide back to the front is one memmove.
class PriceSamples {
  public:
    using Sample = std::pair<double, double>;

    // Time never runs backwards in a history: an older stamp is taken as the newest one,
    // so the samples stay ordered by time and a window is found by bisection.
    void push(double t_ms, double price) {
        if (store_.empty()) store_.resize(kStoreSize);
        if (end_ == store_.size()) {
            std::copy(store_.begin() + static_cast<std::ptrdiff_t>(begin_), store_.end(),
                      store_.begin());
            end_ -= begin_;
            begin_ = 0;
        }
        if (end_ > begin_ && !(t_ms >= store_[end_ - 1].first)) t_ms = store_[end_ - 1].first;
        store_[end_++] = {t_ms, price};
        if (end_ - begin_ > kPriceHistoryCapacity) ++begin_;
    }
    void clear() { begin_ = end_ = 0; }

    std::size_t size() const { return end_ - begin_; }
    bool empty() const { return end_ == begin_; }
    const Sample* begin() const { return store_.data() + begin_; }
    const Sample* end() const { return store_.data() + end_; }
    const Sample& front() const { return store_[begin_]; }
    const Sample& back() const { return store_[end_ - 1]; }

  private:
    // A tenth of slack: the slide moves the whole history once per 2,000 samples.
    static constexpr std::size_t kStoreSize = kPriceHistoryCapacity + kPriceHistoryCapacity / 10;
    std::vector<Sample> store_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

// Mid-price samples of one chart and its zoom level; the chart draws and appends them.
struct PriceHistory {
    PriceSamples points;
    std::chrono::steady_clock::time_point origin{};
    std::uint8_t zoom = kDefaultZoom;  // 0 (everything) to kMaxZoom (narrowest window)
    std::uint8_t mode = 0;             // always the price

    void push(double t_ms, double price) { points.push(t_ms, price); }
};

}  // namespace zx::tui
