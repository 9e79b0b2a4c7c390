#pragma once
// How each feed is doing: its link state, how many messages it brought per second of late and
// when the last one came. Each feed's counters have one writer, the thread that owns the feed,
// which touches them with a store or two per pass; the frame reads them once, lock-free.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace zx::tui {

enum class FeedState : std::uint8_t { Down, Reconnecting, Connected };
enum class Feed : std::uint8_t { Relay, Observer, Trading, Arena };
inline constexpr std::size_t kFeedCount = 4;

// A feed silent this long while connected is shown as a warning.
inline constexpr std::chrono::seconds kFeedSilentLimit{5};
// The rate is over this many whole seconds before the current one.
inline constexpr std::uint64_t kFeedRateSeconds = 5;

class FeedCounters {
  public:
    using Clock = std::chrono::steady_clock;

    // A feed that comes up starts its quiet count afresh: one that never sends is seen too.
    void set_state(FeedState s, Clock::time_point now = Clock::now()) {
        if (state_.exchange(s, std::memory_order_relaxed) != s && s == FeedState::Connected) {
            up_ns_.store(nanos(now), std::memory_order_release);
        }
    }
    // The runtime offers no such service: the feed is not listed.
    void set_offered(bool offered) { offered_.store(offered, std::memory_order_relaxed); }
    void messages(std::uint64_t n, Clock::time_point now = Clock::now()) {
        if (n == 0) return;
        const std::uint64_t ns = nanos(now);
        const std::uint64_t second = ns / 1'000'000'000;
        Bucket& b = buckets_[second % buckets_.size()];
        // One writer: a bucket of an older second is restarted before it counts this one.
        if (b.second.load(std::memory_order_relaxed) != second) {
            b.count.store(0, std::memory_order_relaxed);
            b.second.store(second, std::memory_order_release);
        }
        b.count.fetch_add(n, std::memory_order_relaxed);
        last_ns_.store(ns, std::memory_order_release);
    }

    struct View {
        FeedState state = FeedState::Down;
        double per_second = 0;
        std::optional<Clock::duration> since_last;  // none: no message yet
        // Since the last message or the link coming up, whichever is later; none before either.
        std::optional<Clock::duration> quiet_for;
        bool ever_up = false;
        bool offered = true;
    };
    View read(Clock::time_point now) const {
        View v;
        v.state = state_.load(std::memory_order_relaxed);
        const std::uint64_t now_ns = nanos(now);
        const std::uint64_t second = now_ns / 1'000'000'000;
        std::uint64_t total = 0;
        for (const Bucket& b : buckets_) {
            const std::uint64_t s = b.second.load(std::memory_order_acquire);
            if (s < second && s + kFeedRateSeconds >= second) {
                total += b.count.load(std::memory_order_relaxed);
            }
        }
        v.per_second = static_cast<double>(total) / static_cast<double>(kFeedRateSeconds);
        const auto age = [&](std::uint64_t at) {
            return std::chrono::nanoseconds(now_ns > at ? now_ns - at : 0);
        };
        const std::uint64_t last = last_ns_.load(std::memory_order_acquire);
        const std::uint64_t up = up_ns_.load(std::memory_order_acquire);
        if (last != 0) v.since_last = age(last);
        if (last != 0 || up != 0) v.quiet_for = age(std::max(last, up));
        v.ever_up = up != 0;
        v.offered = offered_.load(std::memory_order_relaxed);
        return v;
    }

  private:
    static std::uint64_t nanos(Clock::time_point t) {
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
        // Never 0: 0 stands for "no message yet".
        return ns > 0 ? static_cast<std::uint64_t>(ns) : 1;
    }
    struct Bucket {
        std::atomic<std::uint64_t> second{0};
        std::atomic<std::uint64_t> count{0};
    };
    std::atomic<FeedState> state_{FeedState::Down};
    std::atomic<std::uint64_t> last_ns_{0};
    std::atomic<std::uint64_t> up_ns_{0};
    std::atomic<bool> offered_{true};
    std::array<Bucket, kFeedRateSeconds + 2> buckets_{};
};

struct FeedHealth {
    std::array<FeedCounters, kFeedCount> feeds;
    FeedCounters& operator[](Feed f) { return feeds[static_cast<std::size_t>(f)]; }
    const FeedCounters& operator[](Feed f) const { return feeds[static_cast<std::size_t>(f)]; }
};

}  // namespace zx::tui
