#pragma once
// When the screen can next show news: set by a program that draws at most one frame per
// period, read by feed readers that may leave bytes in the kernel until just before then.
// A busy feed then wakes its reader about once a frame instead of once a message, and no
// news reaches the screen later than it would have.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

namespace zx {

class FrameHold {
  public:
    using Clock = std::chrono::steady_clock;

    // No frame is drawn before `at`: news that comes sooner is drawn at `at` at the earliest.
    void hold_until(Clock::time_point at) {
        at_.store(at.time_since_epoch().count(), std::memory_order_relaxed);
    }
    // When a reader that takes up to `lead` to bring news to the screen should read next, or
    // nothing before the first frame.
    std::optional<Clock::time_point> read_at(Clock::duration lead) const {
        const Clock::rep at = at_.load(std::memory_order_relaxed);
        if (at == kNone) return std::nullopt;
        return Clock::time_point(Clock::duration(at)) - lead;
    }

  private:
    static constexpr Clock::rep kNone = 0;
    std::atomic<Clock::rep> at_{kNone};
};

}  // namespace zx
