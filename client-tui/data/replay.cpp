/*
 * Plays a recording back into the dashboard state. A file is mapped or a byte span taken, split
 * into records with non-decreasing stamps, and ReplayDecoder turns a record into the events that
 * apply_event takes. ReplayClock converts steady time into a position in the recording; the keys
 * change it from outside, and the replay thread asks it which records are due. Moving forward
 * applies the next records in place, while a jump in either direction rebuilds the whole state
 * from the first record, because events cannot be undone. The clock guards itself with its own
 * mutex; the dashboard state is changed under its write lock.
 */
#include "client-tui/data/replay.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "client-api/arena/messages.hpp"
#include "client-api/feed/relay_frame.hpp"
#include "client-api/observer/obs_protocol.hpp"
#include "client-api/wire/layout.hpp"
#include "client-tui/data/aggregator.hpp"
#include "client-tui/data/arena.hpp"
#include "client-tui/data/asset_labels.hpp"
#include "client-tui/data/market.hpp"
#include "client-tui/data/recorded.hpp"
#include "client-tui/data/stop.hpp"
#include "common/fatal.hpp"
#include "common/overloaded.hpp"

namespace zx::tui {

namespace rec = api::rec;

// ---- the file ----

Result<std::shared_ptr<const Recording>> Recording::open(const std::filesystem::path& path) {
    // The descriptor is needed only until the mapping exists: closing it does not unmap the file,
    // so it is closed on success as well as on failure.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(fmt::format("cannot open {}", path.string()), std::strerror(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return fail(fmt::format("cannot read {}", path.string()), std::strerror(errno));
    }
    // Made before the mapping so that its destructor releases the pages when a later step returns
    // an error.
    std::shared_ptr<Recording> r(new Recording());
    // mmap refuses a length of zero. An empty file therefore skips it and reaches read() as an
    // empty span, to be judged there like other contents.
    if (st.st_size > 0) {
        r->map_size_ = static_cast<std::size_t>(st.st_size);
        r->map_ = ::mmap(nullptr, r->map_size_, PROT_READ, MAP_PRIVATE, fd, 0);
        if (r->map_ == MAP_FAILED) {
            // MAP_FAILED is not null, and the destructor unmaps whatever is not null, so the
            // failed value must not stay in the member.
            r->map_ = nullptr;
            ::close(fd);
            return fail(fmt::format("cannot read {}", path.string()), std::strerror(errno));
        }
    }
    ::close(fd);
    const std::span<const std::byte> bytes(static_cast<const std::byte*>(r->map_), r->map_size_);
    auto read_back = read(r, bytes);
    if (!read_back) {
        return fail(fmt::format("{}: {}", path.string(), read_back.error().to_string()));
    }
    return read_back;
}

// Nothing is mapped here, so the destructor has nothing to release and the bytes remain the
// caller's to manage.
Result<std::shared_ptr<const Recording>> Recording::over(std::span<const std::byte> bytes) {
    return read(std::shared_ptr<Recording>(new Recording()), bytes);
}

// Fills `r` in steps that build on each other: the header gives the start time, the blocks give
// the records, the stamps are put in order, and the login answer among the records gives the
// session. A recording that comes out of here holds at least that one record.
Result<std::shared_ptr<const Recording>> Recording::read(std::shared_ptr<Recording> r,
                                                         std::span<const std::byte> bytes) {
    auto opened = rec::open_recording(bytes);
    if (!opened) return std::unexpected(opened.error());
    r->header_ = std::move(opened->header);
    auto walk = rec::read_blocks(bytes, opened->blocks_at);
    r->records_ = std::move(walk.records);
    r->ending_ = rec::describe_ending(walk.ending, walk.blocks);
    // Writers on several threads stamp their records a moment before the recorder takes
    // them: the order of the file is kept, and a stamp is never earlier than the one before.
    std::uint64_t last = r->header_.start_unix_ns;
    // A running maximum, seeded with the start time: with a start of 100, the stamps 90, 120, 110
    // become 100, 120, 120. upto() searches by halves and end_ns() takes the last stamp, so both
    // rely on this order.
    for (auto& v : r->records_) {
        v.time_unix_ns = std::max(v.time_unix_ns, last);
        last = v.time_unix_ns;
    }
    // The first login answer counts; it need not be the first record.
    const auto login =
        std::ranges::find(r->records_, rec::Source::Discovery, &rec::RecordView::source);
    if (login == r->records_.end()) return fail("not a recording: it holds no login answer");
    auto session = decode_discovery(login->bytes);
    if (!session) return fail("not a recording: its login answer cannot be read");
    r->session_ = std::move(*session);
    return r;
}

Recording::~Recording() {
    if (map_ != nullptr) ::munmap(map_, map_size_);
}

std::uint64_t Recording::end_ns() const {
    return records_.empty() ? header_.start_unix_ns : records_.back().time_unix_ns;
}

// The number of records stamped at or before `t`, which is also the index of the first one still
// to come. With stamps 100, 120, 120, 130, upto(120) is 3: records sharing a stamp become due
// together.
std::size_t Recording::upto(std::uint64_t t) const {
    const auto it = std::ranges::upper_bound(records_, t, {}, &rec::RecordView::time_unix_ns);
    return static_cast<std::size_t>(it - records_.begin());
}

// ---- records to events ----

ReplayDecoder::ReplayDecoder(const api::RuntimeSession& session, Known known)
    : my_uid_(session.user_id), known_(std::move(known)), obs_(nullptr, AssetLabels(session)) {}

// Appends to `out` without clearing it. Input that cannot be routed or parsed adds no event of its
// own, so a bad record does not stop the replay.
void ReplayDecoder::decode(const rec::RecordView& r, std::vector<DataEvent>& out) {
    switch (r.source) {
        case rec::Source::RelayFrame: {
            const api::Routed routed = api::route_relay_message(r.bytes);
            if (routed.dropped()) return;
            // The recording holds frames, not link changes, so the first frame that routes stands
            // for the link coming up. Its event goes in ahead of the frame's own record.
            if (!std::exchange(relay_seen_, true)) out.emplace_back(ev::MarketLink{true});
            api::visit_record(routed,
                              [&](auto record) { out.emplace_back(relay_event(record.decode())); });
            return;
        }
        case rec::Source::ObserverMessage: {
            // Set by the first message of whatever content, even one that routes to no record; the
            // relay case above returns on a dropped frame before it reaches its flag.
            if (!std::exchange(observer_seen_, true)) {
                out.emplace_back(ev::ObserverLink{ev::ObserverState::Up});
            }
            std::visit(Overloaded{[](std::monostate) {},
                                  [&](const auto& record) { obs_.forward(record, out); }},
                       api::route_observer_message(r.bytes));
            return;
        }
        case rec::Source::ArenaAnswer: {
            auto answer = api::parse_response(
                std::string_view(reinterpret_cast<const char*>(r.bytes.data()), r.bytes.size()));
            if (!answer) return;
            if (const auto* list = std::get_if<api::arena::ArenaList>(&*answer)) {
                out.emplace_back(arena_names(list->arenas));
                out.emplace_back(ev::Arenas{arena_rows(list->arenas, my_uid_)});
            } else if (const auto* info = std::get_if<api::arena::Info>(&*answer)) {
                // known_ is asked during decoding, before the events of this record are applied,
                // so it answers from the state the earlier records left.
                const std::uint64_t arena = info->report.arena_id;
                out.emplace_back(
                    arena_detail(arena, info->report, my_uid_,
                                 [&](std::uint64_t user) { return known_(arena, user); }));
            }
            return;
        }
        case rec::Source::OrderList:
            if (auto list = decode_order_list(r.bytes)) {
                out.emplace_back(order_snapshot(list->asset_id, list->orders, r.time_unix_ns));
            }
            return;
        case rec::Source::KillSwitch:
            if (auto e = decode_outcome(r.bytes)) out.push_back(std::move(*e));
            return;
        case rec::Source::Discovery:
            return;  // the session the dashboard was built from
    }
}

// ---- the clock ----

ReplayClock::ReplayClock(std::uint64_t start_ns, std::uint64_t end_ns, Clock::time_point now)
    : start_ns_(start_ns),
      end_ns_(std::max(start_ns, end_ns)),
      steady_start_(now),
      anchor_ns_(start_ns),
      anchor_at_(now) {}

// Recorded time laid on the steady clock one to one, whatever the speed, pauses or jumps. Two
// records 5 s apart stay 5 s apart for code that compares steady times, even when played at ×8.
// Times before the start map to the start.
ReplayClock::Clock::time_point ReplayClock::to_steady(std::uint64_t t) const {
    return steady_start_ + std::chrono::nanoseconds(t > start_ns_ ? t - start_ns_ : 0);
}

// The caller holds mu_. The position is the anchor plus the steady time since it, scaled by a
// power of two: 3 s after the anchor gives 12 s at speed_log2_ 2 and 1.5 s at -1.
std::uint64_t ReplayClock::position_locked(Clock::time_point now) const {
    // `now` may be older than the anchor when a key moved it after the caller read the time; the
    // subtraction below would then run backwards.
    if (paused_ || now <= anchor_at_) return anchor_ns_;
    const double elapsed = static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - anchor_at_).count());
    const double moved = speed_log2_ >= 0 ? elapsed * static_cast<double>(1 << speed_log2_)
                                          : elapsed / static_cast<double>(1 << -speed_log2_);
    const double at = static_cast<double>(anchor_ns_) + moved;
    // Compared while still a double: a value beyond the integer's range must not be converted.
    return at >= static_cast<double>(end_ns_) ? end_ns_ : static_cast<std::uint64_t>(at);
}

std::uint64_t ReplayClock::position(Clock::time_point now) const {
    std::lock_guard lock(mu_);
    return position_locked(now);
}

bool ReplayClock::paused() const {
    std::lock_guard lock(mu_);
    return paused_;
}

int ReplayClock::speed_log2() const {
    std::lock_guard lock(mu_);
    return speed_log2_;
}

bool ReplayClock::at_end(Clock::time_point now) const {
    std::lock_guard lock(mu_);
    return position_locked(now) >= end_ns_;
}

// Folds the time run so far into the anchor, at the speed and pause state that held until now. It
// has to come before either is changed, or the new speed would also be applied to the past: 2 s at
// ×4 are 8 s of recording, and must stay 8 s after a switch to ×8. While paused only anchor_at_
// moves, so the pause is not counted on resuming. The caller holds mu_.
void ReplayClock::rebase(Clock::time_point now) {
    anchor_ns_ = position_locked(now);
    anchor_at_ = now;
}

void ReplayClock::toggle_pause(Clock::time_point now) {
    {
        std::lock_guard lock(mu_);
        rebase(now);
        paused_ = !paused_;
    }
    ring();
}

void ReplayClock::faster(Clock::time_point now) {
    {
        std::lock_guard lock(mu_);
        rebase(now);
        speed_log2_ = std::min(speed_log2_ + 1, kFastest);
    }
    ring();
}

void ReplayClock::slower(Clock::time_point now) {
    {
        std::lock_guard lock(mu_);
        rebase(now);
        speed_log2_ = std::max(speed_log2_ - 1, kSlowest);
    }
    ring();
}

// Moves the position by `delta`, kept between start and end, and leaves speed and pause as they
// are.
void ReplayClock::jump(std::chrono::nanoseconds delta, Clock::time_point now) {
    {
        std::lock_guard lock(mu_);
        rebase(now);
        const auto d = delta.count();
        const std::uint64_t step = static_cast<std::uint64_t>(d < 0 ? -d : d);
        if (d < 0) {
            // The step is compared with the room left before it is applied, as the unsigned times
            // would wrap: 5 s after the start, a jump of 10 s back lands on the start. The forward
            // case does the same against the end.
            anchor_ns_ = anchor_ns_ - start_ns_ > step ? anchor_ns_ - step : start_ns_;
        } else {
            anchor_ns_ = end_ns_ - anchor_ns_ > step ? anchor_ns_ + step : end_ns_;
        }
        // Raised for forward jumps too, so these also lead to a rebuild instead of being played
        // through in batches.
        jumped_ = true;
    }
    ring();
}

// No rebase is needed, since both anchor values are overwritten. Speed and pause stay as they
// were.
void ReplayClock::home(Clock::time_point now) {
    {
        std::lock_guard lock(mu_);
        anchor_ns_ = start_ns_;
        anchor_at_ = now;
        jumped_ = true;
    }
    ring();
}

// Reads and clears in one step under the lock: several jumps between two calls lead to one
// rebuild, at the last position.
bool ReplayClock::take_jump() {
    std::lock_guard lock(mu_);
    return std::exchange(jumped_, false);
}

// Waits without a condition, so it may return early for no reason. The caller must work out afresh
// what is due after every return, and should pass a near `until`, because a notification sent
// before the wait begins is not remembered.
void ReplayClock::doze(Clock::time_point until) const {
    std::unique_lock lock(mu_);
    cv_.wait_until(lock, until);
}

// The time of day is in UTC. Speeds below one read as fractions: at speed_log2_ -2 and paused, the
// text ends in "×1/4 paused".
std::string ReplayClock::status_text(Clock::time_point now) const {
    std::lock_guard lock(mu_);
    const auto secs = static_cast<std::time_t>(position_locked(now) / 1'000'000'000);
    std::tm utc{};
    gmtime_r(&secs, &utc);
    const std::string speed = speed_log2_ >= 0 ? fmt::format("{}", 1 << speed_log2_)
                                               : fmt::format("1/{}", 1 << -speed_log2_);
    return fmt::format("REPLAY {:02}:{:02}:{:02} ×{}{}", utc.tm_hour, utc.tm_min, utc.tm_sec, speed,
                       paused_ ? " paused" : "");
}

// ---- the replay thread ----

bool apply_record(DashboardData& d, ReplayDecoder& decoder, const rec::RecordView& r,
                  const ReplayClock& clock, std::vector<DataEvent>& scratch) {
    // `scratch` must arrive empty and is left empty, so callers can reuse its storage. The
    // record's own time is put in place after decoding and before the events are applied, so that
    // they are applied under it and not under the present time.
    decoder.decode(r, scratch);
    d.recorded_time = DashboardData::RecordedTime{
        clock.to_steady(r.time_unix_ns),
        std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::nanoseconds(r.time_unix_ns)))};
    bool changed = false;
    // apply_event stands on the left of the `||`, so an earlier change cannot short-circuit the
    // remaining events away.
    for (auto& e : scratch)
        changed = apply_event(d, std::move(e)) || changed;
    scratch.clear();
    return changed;
}

void rebuild_state(DashboardData& d, const Recording& rec, std::size_t upto,
                   const ReplayClock& clock) {
    d = DashboardData{};
    // The charts' memory starts with the recording, as a live one starts with the login.
    d.price_history = PriceHistories(clock.to_steady(rec.start_ns()));
    // Comes after the reset and before the records, which build on what the session provides. With
    // `upto` 0 this is the whole result.
    populate_from_session(d, rec.session());
    // Looks at `d` itself, so it sees participants as soon as the records below add them. It must
    // not outlive `d`.
    ReplayDecoder decoder(rec.session(), [&d](std::uint64_t arena, std::uint64_t user) {
        return d.participants.contains({arena, user});
    });
    std::vector<DataEvent> events;
    for (const auto& r : rec.records().first(std::min(upto, rec.records().size())))
        (void)apply_record(d, decoder, r, clock, events);
}

namespace {

// The write lock is released between batches, so a long stretch that falls due at once does not
// shut readers out until its end.
constexpr std::size_t kRecordsPerBatch = 256;
// The longest sleep between two looks at the stop signal; it also bounds how stale the position on
// screen gets.
constexpr auto kIdleDoze = std::chrono::milliseconds(100);

// Invariant: the state holds exactly the records before next_, and decoder_ reads that same state.
// rebuild() replaces all three together; the loop in run() advances next_ as it applies.
class ReplayThread {
  public:
    ReplayThread(chan::Receiver<std::monostate> stop, std::shared_ptr<const Recording> rec,
                 std::shared_ptr<ReplayClock> clock, std::shared_ptr<DashboardState> state)
        : stop_(std::move(stop)),
          rec_(std::move(rec)),
          clock_(std::move(clock)),
          state_(std::move(state)),
          decoder_(fresh_decoder()) {}

    // One pass drains the events channel, serves a jump, applies what is due and sleeps. The order
    // matters: a jump replaces the state, so it is served before the due records are worked out.
    void run() {
        const auto records = rec_->records();
        std::vector<DataEvent> scratch;
        for (;;) {
            if (stop_signalled(stop_)) return;
            auto now = ReplayClock::Clock::now();
            {
                // The keys' own lines (a status, a refusal) come through the events channel,
                // at the position shown.
                auto lock = state_->write_lock();
                state_->data().recorded_time = DashboardData::RecordedTime{
                    clock_->steady_now(now), std::chrono::system_clock::now()};
            }
            // Does not wait: it repeats until a call reports nothing handled.
            while (aggregate_once(*state_, std::chrono::milliseconds(0)) > 0) {
            }
            if (clock_->take_jump()) {
                rebuild(rec_->upto(clock_->position(now)));
                // The rebuild took time and a running clock moved on meanwhile; with a fresh time,
                // the records that fell due during it are applied in this pass.
                now = ReplayClock::Clock::now();
            }
            // If a key jumps back after the check above, this can be less than next_. The loop
            // then does nothing, and the next pass takes the jump.
            const std::size_t due = rec_->upto(clock_->position(now));
            while (next_ < due) {
                // 600 due records are applied as 256, 256 and 88.
                const std::size_t end = std::min(due, next_ + kRecordsPerBatch);
                bool changed = false;
                {
                    auto lock = state_->write_lock();
                    for (; next_ < end; ++next_) {
                        changed = apply_record(state_->data(), decoder_, records[next_], *clock_,
                                               scratch) ||
                                  changed;
                        count(records[next_]);
                    }
                }
                if (changed) {
                    state_->bump_generation();
                    state_->ui_waker().notify();
                }
            }
            // Sleep until the next record is due, a key moves the clock, or a stop check.
            auto until = now + kIdleDoze;
            // When paused or past the last record there is nothing to wait for, so the plain doze
            // applies.
            if (next_ < records.size() && !clock_->paused()) {
                const std::uint64_t at = clock_->position(now);
                // The inner minimum turns a record that is already due into a wait of 0, where the
                // unsigned subtraction would otherwise wrap.
                const std::uint64_t wait_ns =
                    records[next_].time_unix_ns - std::min(records[next_].time_unix_ns, at);
                const int s = clock_->speed_log2();
                // Recorded time back to real time, the inverse of the clock's scaling: 200 ms to
                // the next record is 50 ms at ×4 and 400 ms at 1/2, the latter then cut to the 100
                // ms doze.
                const double wall = s >= 0 ? static_cast<double>(wait_ns) / (1 << s)
                                           : static_cast<double>(wait_ns) * (1 << -s);
                until = std::min(until,
                                 now + std::chrono::nanoseconds(static_cast<std::int64_t>(wall)));
            }
            state_->ui_waker().notify();  // the position on screen moves on
            clock_->doze(until);
        }
    }

  private:
    ReplayDecoder fresh_decoder() {
        // The lambda keeps a plain pointer, which stays valid because state_ holds the state for
        // as long as this object, and so decoder_, exists.
        DashboardState* state = state_.get();
        // The replay thread is the state's only writer: it may read without the lock.
        return ReplayDecoder(rec_->session(), [state](std::uint64_t arena, std::uint64_t user) {
            return state->data().participants.contains({arena, user});
        });
    }

    // From the start up to `upto`, applied off screen, then shown at once.
    void rebuild(std::size_t upto) {
        // Built without the lock, so the screen can go on reading the old state however long the
        // records take; only the move below shuts it out.
        DashboardData fresh;
        rebuild_state(fresh, *rec_, upto, *clock_);
        {
            auto lock = state_->write_lock();
            state_->data() = std::move(fresh);
        }
        state_->bump_generation();
        state_->ui_waker().notify();
        // The decoder used inside rebuild_state looked at `fresh`, which ends with this call, so a
        // new one is tied to the shared state.
        decoder_ = fresh_decoder();
        next_ = upto;
    }

    // Called only for records played in run(). Those applied by a rebuild are not counted, and a
    // stretch played again after a jump back is counted again.
    void count(const rec::RecordView& r) {
        FeedHealth& health = *state_->feed_health();
        const auto feed = [&]() -> std::optional<Feed> {
            switch (r.source) {
                case rec::Source::RelayFrame:
                    return Feed::Relay;
                case rec::Source::ObserverMessage:
                    return Feed::Observer;
                case rec::Source::ArenaAnswer:
                    return Feed::Arena;
                case rec::Source::OrderList:
                case rec::Source::KillSwitch:
                    return Feed::Trading;
                case rec::Source::Discovery:
                    return std::nullopt;
            }
            return std::nullopt;
        }();
        // The login answer belongs to no feed.
        if (!feed) return;
        health[*feed].set_state(FeedState::Connected);
        health[*feed].messages(1);
    }

    chan::Receiver<std::monostate> stop_;
    std::shared_ptr<const Recording> rec_;
    std::shared_ptr<ReplayClock> clock_;
    std::shared_ptr<DashboardState> state_;
    // Must stay declared after rec_ and state_: members are initialised in declaration order, and
    // fresh_decoder() uses both.
    ReplayDecoder decoder_;
    std::size_t next_ = 0;
};

}  // namespace

DataLayer start_replay(std::shared_ptr<const Recording> rec, std::shared_ptr<ReplayClock> clock) {
    auto state = std::make_shared<DashboardState>();
    {
        auto lock = state->write_lock();
        // The state before the first record, ready before the thread starts, whose next_ also
        // begins at 0.
        rebuild_state(state->data(), *rec, 0, *clock);
    }
    const auto& endpoints = rec->session().runtime.endpoints;
    FeedHealth& health = *state->feed_health();
    // Taken from the recorded session, so a feed the service did not offer then is not shown as
    // offered now.
    health[Feed::Relay].set_offered(endpoints.market_relay.has_value());
    health[Feed::Arena].set_offered(endpoints.arena_service.has_value());
    // Queued in the events channel and applied by the replay thread's first pass.
    state->send(ev::Log{LogLevel::Info, fmt::format("Replaying the session of {} on {}",
                                                    rec->header().user, rec->header().server)});
    if (!rec->ending().empty()) state->send(ev::Log{LogLevel::Warn, rec->ending()});

    auto [stop_tx, stop_rx] = chan::bounded<std::monostate>(1);
    // Nothing carries these out in a replay: the keys that would send on them say so.
    auto [kill_tx, kill_rx] = chan::bounded<CancelRequest>(1);
    auto [arena_tx, arena_rx] = chan::bounded<std::uint64_t>(1);
    std::vector<WorkerThread> threads;
    threads.push_back(spawn_worker(
        "tui-replay", "Failed to spawn replay thread", true,
        [stop = std::move(stop_rx), rec, clock, state]() mutable {
            // The thread holds its own shares of the recording, clock and state, so they last
            // until run() returns, even if the caller lets go of its own earlier.
            ReplayThread(std::move(stop), std::move(rec), std::move(clock), std::move(state)).run();
        },
        [state](const std::string&) { state->ui_waker().notify(); }));
    return DataLayer{std::move(state), std::move(kill_tx), std::move(arena_tx), std::move(stop_tx),
                     std::move(threads)};
}

}  // namespace zx::tui
