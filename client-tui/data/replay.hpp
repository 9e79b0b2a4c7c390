#pragma once
// Replaying a recording: the records go through the decoders and event mappings the live
// workers use, and the aggregator's own batch step applies them, at the recorded pace times
// the chosen speed. Jumps rebuild the dashboard from the start without drawing on the way.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "client-api/record/format.hpp"
#include "client-api/session/runtime_session.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/data/hub.hpp"
#include "client-tui/data/observer.hpp"
#include "common/error.hpp"

namespace zx::tui {

// A recording mapped into memory, with the records of its whole blocks.
class Recording {
  public:
    // One line for a file that is not a recording or is of a version this client cannot read.
    static Result<std::shared_ptr<const Recording>> open(const std::filesystem::path& path);
    // Over bytes the caller keeps alive (tests, the fuzz harness's neighbours).
    static Result<std::shared_ptr<const Recording>> over(std::span<const std::byte> bytes);
    ~Recording();
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    const api::rec::Header& header() const { return header_; }
    std::span<const api::rec::RecordView> records() const { return records_; }
    // Why the replay stops before the file's end; empty when it does not.
    const std::string& ending() const { return ending_; }
    const api::RuntimeSession& session() const { return session_; }
    std::uint64_t start_ns() const { return header_.start_unix_ns; }
    std::uint64_t end_ns() const;
    // The first record later than `t`.
    std::size_t upto(std::uint64_t t) const;

  private:
    Recording() = default;
    static Result<std::shared_ptr<const Recording>> read(std::shared_ptr<Recording> r,
                                                         std::span<const std::byte> bytes);
    void* map_ = nullptr;
    std::size_t map_size_ = 0;
    api::rec::Header header_;
    std::vector<api::rec::RecordView> records_;
    std::string ending_;
    api::RuntimeSession session_;
};

// The live workers' mappings from received bytes to dashboard events, one record at a time.
class ReplayDecoder {
  public:
    using Known = std::function<bool(std::uint64_t arena_id, std::uint64_t user_id)>;
    ReplayDecoder(const api::RuntimeSession& session, Known known);
    void decode(const api::rec::RecordView& r, std::vector<DataEvent>& out);

  private:
    std::uint64_t my_uid_;
    Known known_;
    ObsForwarder obs_;
    bool relay_seen_ = false;
    bool observer_seen_ = false;
};

// Where the replay stands and how it moves; the keys change it, the replay thread follows.
class ReplayClock {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kSlowest = -3;  // 1/8x
    static constexpr int kFastest = 6;   // 64x

    ReplayClock(std::uint64_t start_ns, std::uint64_t end_ns, Clock::time_point now);

    // The recorded time shown now.
    std::uint64_t position(Clock::time_point now) const;
    bool paused() const;
    int speed_log2() const;
    bool at_end(Clock::time_point now) const;

    void toggle_pause(Clock::time_point now);
    void faster(Clock::time_point now);
    void slower(Clock::time_point now);
    // Jumps by `delta` of recorded time, within the recording.
    void jump(std::chrono::nanoseconds delta, Clock::time_point now);
    void home(Clock::time_point now);
    // A jump since the last call: the replay thread rebuilds up to the new position.
    bool take_jump();
    // Sleeps until `until`, a key or `stop` turns true (the caller rings to stop).
    void doze(Clock::time_point until) const;
    void ring() const { cv_.notify_all(); }

    // "REPLAY 14:02:31 ×4", with "paused" when it is.
    std::string status_text(Clock::time_point now) const;

    // Recorded time on the steady clock the screen reads: the recording's start is when the
    // replay began, and recorded durations stay what they were whatever the speed.
    Clock::time_point to_steady(std::uint64_t t) const;
    // The screen's "now": the position, on that clock.
    Clock::time_point steady_now(Clock::time_point now) const { return to_steady(position(now)); }

  private:
    std::uint64_t position_locked(Clock::time_point now) const;
    void rebase(Clock::time_point now);

    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::uint64_t start_ns_;
    std::uint64_t end_ns_;
    Clock::time_point steady_start_;
    std::uint64_t anchor_ns_;
    Clock::time_point anchor_at_;
    int speed_log2_ = 0;
    bool paused_ = false;
    bool jumped_ = false;
};

// Rebuilds `d` as it was when the records before `upto` had been applied, at the recorded
// times `clock` maps.
void rebuild_state(DashboardData& d, const Recording& rec, std::size_t upto,
                   const ReplayClock& clock);
// Applies the events of one record as received at its recorded time.
bool apply_record(DashboardData& d, ReplayDecoder& decoder, const api::rec::RecordView& r,
                  const ReplayClock& clock, std::vector<DataEvent>& scratch);

// The data layer of a replay: the dashboard built from the recorded session, and the
// `tui-replay` thread, which is also the state's one writer.
DataLayer start_replay(std::shared_ptr<const Recording> rec, std::shared_ptr<ReplayClock> clock);

}  // namespace zx::tui
