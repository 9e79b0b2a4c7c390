#pragma once
// When the user's order list of an asset is read again: which asset the screen shows orders
// of, what asked for a fresh list (the screen opening, "r", own-order activity on the feed),
// and the pace of those reads (one per asset per 2 s, a request too soon waits its turn).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace zx::tui {

inline constexpr std::chrono::seconds kOrderSnapshotSpacing{2};

// Shared by the main thread (the screen), the observer thread (activity) and the cancel
// handler (which takes the requests). Lock-free: every side only stores or exchanges.
class OrderWatch {
  public:
    // The asset whose orders the screen shows, 0 for none; a new asset asks for its list.
    void show(std::uint64_t asset_id) {
        if (shown_.exchange(asset_id, std::memory_order_acq_rel) != asset_id && asset_id != 0) {
            asked_.store(true, std::memory_order_release);
        }
    }
    // "r": the shown asset's list again.
    void refresh() {
        if (shown() != 0) asked_.store(true, std::memory_order_release);
    }
    // An own fill or order acknowledgement: only the shown asset's list is worth reading.
    void activity(std::uint64_t asset_id) {
        if (asset_id != 0 && asset_id == shown()) asked_.store(true, std::memory_order_release);
    }
    std::uint64_t shown() const { return shown_.load(std::memory_order_acquire); }

    // The asset to read, if anything asked since the last call.
    std::optional<std::uint64_t> take_request() {
        if (!asked_.exchange(false, std::memory_order_acq_rel)) return std::nullopt;
        const std::uint64_t a = shown();
        if (a == 0) return std::nullopt;
        return a;
    }

  private:
    std::atomic<std::uint64_t> shown_{0};
    std::atomic<bool> asked_{false};
};

// Per asset: when the last snapshot request went out, and whether another one is due.
// Requests that come too soon are merged into one, sent when the spacing allows.
class SnapshotPace {
  public:
    using Clock = std::chrono::steady_clock;

    void ask(std::uint64_t asset_id, Clock::time_point now) {
        Entry& e = entries_[asset_id];
        const auto earliest = e.last ? *e.last + kOrderSnapshotSpacing : now;
        e.due = std::max(earliest, now);
    }
    // A snapshot request went out (also one a kill switch sent).
    void sent(std::uint64_t asset_id, Clock::time_point now) {
        Entry& e = entries_[asset_id];
        e.last = now;
        e.due.reset();
    }
    std::optional<Clock::time_point> next_due() const {
        std::optional<Clock::time_point> next;
        for (const auto& [id, e] : entries_) {
            if (e.due && (!next || *e.due < *next)) next = e.due;
        }
        return next;
    }
    // The assets due at `now`, in id order.
    std::vector<std::uint64_t> due(Clock::time_point now) const {
        std::vector<std::uint64_t> out;
        for (const auto& [id, e] : entries_) {
            if (e.due && *e.due <= now) out.push_back(id);
        }
        return out;
    }

  private:
    struct Entry {
        std::optional<Clock::time_point> last;
        std::optional<Clock::time_point> due;
    };
    std::map<std::uint64_t, Entry> entries_;
};

}  // namespace zx::tui
