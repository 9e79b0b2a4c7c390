#pragma once
// When the user's order list of an asset is read again: which asset the screen shows orders
// of, what asked for a fresh list (the screen opening, "r", own-order activity on the feed),
// and the pace of those reads (one per asset per 2 s, a request too soon waits its turn; after
// failures, 2 s doubling to 60 s until a read works or the user asks with "r").

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/wakeup.hpp"

namespace zx::tui {

inline constexpr std::chrono::seconds kOrderSnapshotSpacing{2};
inline constexpr std::chrono::seconds kOrderListBackoffMax{60};

// Shared by the main thread (the screen), the observer thread (activity) and the cancel
// handler (which takes the requests). Lock-free: every side only stores or exchanges, then
// rings the handler's wake-up.
class OrderWatch {
  public:
    // The asset whose orders the screen shows, 0 for none; a new asset asks for its list.
    void show(std::uint64_t asset_id) {
        if (shown_.exchange(asset_id, std::memory_order_acq_rel) != asset_id && asset_id != 0) {
            ask(false);
        }
    }
    // "r": the shown asset's list again.
    void refresh() {
        if (shown() != 0) ask(true);
    }
    // An own fill or order acknowledgement: only the shown asset's list is worth reading.
    void activity(std::uint64_t asset_id) {
        if (asset_id != 0 && asset_id == shown()) ask(false);
    }
    std::uint64_t shown() const { return shown_.load(std::memory_order_acquire); }

    // The asset to read, if anything asked since the last call.
    std::optional<std::uint64_t> take_request() {
        if (!asked_.exchange(false, std::memory_order_acq_rel)) return std::nullopt;
        const std::uint64_t a = shown();
        if (a == 0) return std::nullopt;
        return a;
    }
    // Whether the user asked ("r") since the last call: that clears a back-off, other asks
    // wait it out.
    bool take_user_ask() { return by_user_.exchange(false, std::memory_order_acq_rel); }

    // Rung on every request, so the reader sleeps until one comes.
    const std::shared_ptr<const Waker>& waker() const { return waker_; }

  private:
    void ask(bool by_user) {
        if (by_user) by_user_.store(true, std::memory_order_release);
        asked_.store(true, std::memory_order_release);
        waker_->notify();
    }

    std::atomic<std::uint64_t> shown_{0};
    std::atomic<bool> asked_{false};
    std::atomic<bool> by_user_{false};
    std::shared_ptr<const Waker> waker_ = std::make_shared<const Waker>();
};

// Per asset: when the last snapshot request went out, whether another one is due, and how
// long failures hold the next one back. Requests that come too soon are merged into one, sent
// when the spacing allows.
class SnapshotPace {
  public:
    using Clock = std::chrono::steady_clock;

    void ask(std::uint64_t asset_id, Clock::time_point now) {
        Entry& e = entries_[asset_id];
        const auto earliest =
            e.last ? *e.last + std::max<Clock::duration>(kOrderSnapshotSpacing, e.backoff) : now;
        e.due = std::max(earliest, now);
    }
    // A snapshot request went out (also one a kill switch sent).
    void sent(std::uint64_t asset_id, Clock::time_point now) {
        Entry& e = entries_[asset_id];
        e.last = now;
        e.due.reset();
    }
    // A read failed: the next waits 2 s, then twice as long each time, up to 60 s. True when
    // this is the first failure after a success (worth telling the user once).
    bool failed(std::uint64_t asset_id) {
        Entry& e = entries_[asset_id];
        const bool first = e.backoff == Clock::duration::zero();
        e.backoff = first ? Clock::duration(kOrderSnapshotSpacing)
                          : std::min<Clock::duration>(e.backoff * 2, kOrderListBackoffMax);
        return first;
    }
    // A read worked, or the user asked: no back-off. True when reads had been failing.
    bool cleared(std::uint64_t asset_id) {
        Entry& e = entries_[asset_id];
        return std::exchange(e.backoff, Clock::duration::zero()) != Clock::duration::zero();
    }
    Clock::duration backoff(std::uint64_t asset_id) const {
        const auto it = entries_.find(asset_id);
        return it != entries_.end() ? it->second.backoff : Clock::duration::zero();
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
        Clock::duration backoff{};  // zero while reads work
    };
    std::map<std::uint64_t, Entry> entries_;
};

}  // namespace zx::tui
