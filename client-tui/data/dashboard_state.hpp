#pragma once
// Everything the dashboard shows, shared between the aggregator (writer) and the drawing thread.

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "client-api/admin/records.hpp"
#include "client-api/feed/records.hpp"
#include "client-api/record/recorder.hpp"
#include "client-tui/data/feed_health.hpp"
#include "client-tui/data/holding_value.hpp"
#include "client-tui/data/order_watch.hpp"
#include "client-tui/data/price_history.hpp"
#include "common/channel.hpp"
#include "common/frame_hold.hpp"
#include "common/wakeup.hpp"

namespace zx::tui {

inline constexpr std::uint64_t kArenaAssetIdMin = api::kArenaAssetIdMin;

enum class LogLevel : std::uint8_t { Info = 0, Warn = 1, Err = 2 };

struct LogEntry {
    std::string text;
    std::chrono::system_clock::time_point at;
    LogLevel level = LogLevel::Info;
};

using api::BookLevel;
using api::FillReport;
using api::PortfolioUpdate;
using api::TradePrint;

struct BookRecord {
    bool operator==(const BookRecord&) const = default;

    std::array<BookLevel, 10> bids{};
    std::array<BookLevel, 10> asks{};
    std::uint64_t asset_id = 0;
    std::uint64_t opaque_16 = 0;
    std::uint64_t opaque_0 = 0;
    std::uint64_t best_bid = 0;  // first non-empty bid level's price, 0 if none
    std::uint64_t best_ask = 0;
    std::uint64_t volume = 0;  // volume_a + volume_b, wrapping
    std::uint64_t volume_a = 0;
    std::uint64_t volume_b = 0;
    std::uint64_t amount = 0;  // amount_a + amount_b, wrapping
    std::array<std::uint8_t, 48> opaque_352{};
    std::uint64_t trades_a = 0;
    std::uint64_t trades_b = 0;
    std::uint8_t session_state = 0;

    static BookRecord from_snapshot(const api::BookSnapshot& s);
};

struct ArenaRow {
    std::string phase_text;
    std::string invite_code;
    std::optional<std::string> name;
    std::uint64_t arena_id = 0;
    std::uint64_t market_asset_id = 0;
    std::uint64_t num_traders = 0;
    bool is_owner = false;
    bool operator==(const ArenaRow&) const = default;
};

// Who a member of an arena is. The text shown for it is the screens' to make, in the language
// in force when it is drawn (`participant_text`).
struct ParticipantLabel {
    std::string name;  // the arena's own label for the member; empty when it gave none
    std::uint64_t user_id = 0;
    std::int64_t initial_cash = 0;
    std::int64_t initial_inventory = 0;
    bool generator = false;   // the arena's liquidity generator, not a trader
    bool me = false;          // one of the user's own credentials
    std::uint8_t trader = 0;  // a trader's number in the arena
    bool operator==(const ParticipantLabel&) const = default;
};

struct ParticipantRow {
    std::uint64_t user_id = 0;
    std::int64_t cash = 0;
    std::int64_t inventory = 0;
    std::uint64_t fill_count = 0;
    std::deque<double> returns;
    std::size_t returns_limit = 150;
    std::int64_t initial_cash = 0;
    std::int64_t initial_inventory = 0;
    std::uint64_t initial_price = 0;
};

struct PortfolioRow {
    std::uint64_t asset_id = 0;
    std::int64_t cash = 0;
    std::int64_t inventory = 0;
    std::int64_t frozen_cash = 0;
    std::int64_t frozen_inventory = 0;
    std::int64_t initial_cash = 0;
    std::int64_t initial_inventory = 0;
    bool operator==(const PortfolioRow&) const = default;
};

// One of the user's resting orders, as the latest order snapshot lists it.
struct OwnOrder {
    std::uint64_t order_id = 0;
    std::uint8_t side = 0;  // 0 buy, otherwise sell
    std::uint64_t price = 0;
    std::uint64_t open = 0;    // quantity still resting
    std::uint64_t filled = 0;  // quantity filled so far
    std::uint64_t placed_ns = 0;
    bool operator==(const OwnOrder&) const = default;
};

// The user's resting orders on one asset: what the latest snapshot said, less what own fills
// took since, or why the latest snapshot failed.
struct MyOrders {
    std::optional<std::vector<OwnOrder>> orders;  // in book order; none: no usable snapshot
    std::chrono::steady_clock::time_point taken_at{};
    std::uint64_t taken_wall_ns = 0;  // the same moment on the wall clock, for order ages
    std::optional<std::string> error;
};

// How a status message reads: an outcome, or a failure the user must see.
enum class Tone : std::uint8_t { Info, Error };

struct StatusMessage {
    std::string text;
    std::chrono::steady_clock::time_point at;
    Tone tone = Tone::Info;
    std::uint64_t seq = 0;  // 1 for the run's first message, then one more each
};

namespace ev {
struct Book {
    BookRecord record;
};
struct OwnFill {
    FillReport fill;
};
struct Trade {
    TradePrint trade;
};
struct OwnPortfolio {
    std::uint64_t asset_id = 0;
    std::int64_t cash = 0;
    std::int64_t inventory = 0;
    std::int64_t frozen_cash = 0;
    std::int64_t frozen_inventory = 0;
    std::int64_t initial_cash = 0;  // candidates for the initial figures
    std::int64_t initial_inventory = 0;
};
struct Arenas {
    std::vector<ArenaRow> rows;
};
// What assets are called (an arena's market takes its arena's name), replacing earlier names.
struct AssetNames {
    std::vector<std::pair<std::uint64_t, std::string>> names;
};
struct ArenaDetail {
    std::uint64_t arena_id = 0;
    std::vector<ParticipantLabel> labels;
    std::vector<ParticipantRow> rows;
};
struct Log {
    LogLevel level = LogLevel::Info;
    std::string text;
};
struct Status {
    std::string text;
    Tone tone = Tone::Info;
    // The kill-switch request this message ends (CancelRequest::seq), if any.
    std::optional<std::uint64_t> kill_done{};
};
struct MarketLink {
    bool connected = false;
};
// The relay carries every participant's fills and holdings; the observer forwards the user's own
// too (`from_observer`), and those count only while the relay is not connected, so that each
// counts once.
struct ParticipantFill {
    FillReport fill;
    bool from_observer = false;
};
struct ParticipantPortfolio {
    PortfolioUpdate update;
    bool from_observer = false;
};
// The user's resting orders on an asset, read by the cancel handler just now.
struct OrderSnapshot {
    std::uint64_t asset_id = 0;
    std::vector<OwnOrder> orders;
    std::chrono::steady_clock::time_point taken_at = std::chrono::steady_clock::now();
    std::uint64_t taken_wall_ns = 0;
};
struct OrderSnapshotFailed {
    std::uint64_t asset_id = 0;
    std::string reason;
};
// The observer stream: up (its login held), lost (reconnecting), or its login refused.
enum class ObserverState : std::uint8_t { Up, Lost, Refused };
struct ObserverLink {
    ObserverState state = ObserverState::Up;
};
}  // namespace ev

using DataEvent = std::variant<ev::Book, ev::OwnFill, ev::Trade, ev::OwnPortfolio, ev::Arenas,
                               ev::AssetNames, ev::ArenaDetail, ev::Log, ev::Status, ev::MarketLink,
                               ev::ParticipantFill, ev::ParticipantPortfolio, ev::OrderSnapshot,
                               ev::OrderSnapshotFailed, ev::ObserverLink>;

inline constexpr std::size_t kEventCapacity = 4096;
// How long a status message stays on screen (a failure stays until the next key).
inline constexpr auto kStatusLifetime = std::chrono::seconds(5);
inline constexpr std::size_t kFillCapacity = 1000;
inline constexpr std::size_t kTradeCapacity = 2000;
inline constexpr std::size_t kEventLogCapacity = 500;

// The data behind the reader-writer lock.
struct DashboardData {
    std::deque<FillReport> fills;  // oldest first
    std::deque<TradePrint> trades;
    std::vector<ArenaRow> arenas;
    std::deque<LogEntry> event_log;
    std::uint64_t event_log_total = 0;  // lines ever logged: the last one's number plus one
    std::set<std::uint64_t> portfolio_assets;
    std::optional<StatusMessage> status;
    std::uint64_t status_seq = 0;     // messages so far
    std::uint64_t kill_done_seq = 0;  // the latest kill-switch request that has an outcome
    std::map<std::uint64_t, BookRecord> books;
    std::map<std::uint64_t, PortfolioRow> portfolios;
    // Follows `portfolios`, `portfolio_assets` and the books: whoever changes them wholesale
    // calls `revalue_holdings`.
    HoldingTotals holding_totals;
    std::map<std::pair<std::uint64_t, std::uint64_t>, ParticipantRow> participants;
    std::map<std::uint64_t, std::vector<ParticipantLabel>> arena_labels;
    std::map<std::uint64_t, std::string> asset_names;
    std::map<std::uint64_t, std::string> asset_titles;
    std::map<std::uint64_t, std::string> asset_details;
    std::map<std::uint64_t, api::AssetSpec> asset_info;
    std::optional<std::uint64_t> bank_asset_id;
    // An arena runtime lists no exchange markets: its asset list says so instead of waiting.
    bool arena_runtime = false;
    bool market_connected = false;
    // Books, prices and values from the relay are stale from a lost link to the next book.
    bool market_stale = false;
    std::optional<std::chrono::steady_clock::time_point> last_book_at;
    // Since when the relay is connected: a relay that stays silent is no better than a lost one.
    std::optional<std::chrono::steady_clock::time_point> market_up_since;
    std::map<std::uint64_t, MyOrders> my_orders;
    // Since when the observer stream is down (holdings, fills and order lists not current), and
    // whether the server refused the login on the way back: the session is gone.
    std::optional<std::chrono::steady_clock::time_point> observer_lost_at;
    bool session_refused = false;
    // Every market's mids since login, from the books above.
    PriceHistories price_history;
    // In a replay, when the event being applied was received (on the wall clock, and mapped
    // onto the steady clock the screen reads): charts, ages and the event log then show the
    // recorded times. Empty in a live run: events are stamped when applied.
    struct RecordedTime {
        std::chrono::steady_clock::time_point steady;
        std::chrono::system_clock::time_point wall;
    };
    std::optional<RecordedTime> recorded_time;
};

class DashboardState {
  public:
    DashboardState();

    // Never blocks: a full queue or a gone aggregator drops the event.
    bool send(DataEvent e) const { return events_tx_.send(std::move(e)); }
    // The same for a burst, with one wake-up of the aggregator; returns how many were taken.
    std::size_t send_all(std::vector<DataEvent>& events) const {
        return events_tx_.send_all(events);
    }
    chan::Sender<DataEvent> sender() const { return events_tx_; }
    chan::Receiver<DataEvent>& receiver() { return events_rx_; }

    // Shared access for drawing; exclusive for the aggregator and the few other writers.
    std::shared_lock<std::shared_mutex> read_lock() const { return std::shared_lock(mu_); }
    std::unique_lock<std::shared_mutex> write_lock() { return std::unique_lock(mu_); }
    DashboardData& data() { return data_; }
    const DashboardData& data() const { return data_; }

    std::uint64_t generation() const { return generation_.load(std::memory_order_acquire); }
    void bump_generation() { generation_.fetch_add(1, std::memory_order_acq_rel); }

    // Wakes the event loop, which sleeps on its input and on this.
    const Waker& ui_waker() const { return ui_waker_; }

    // Which asset's orders the screen shows, and what asked for them to be read again.
    const std::shared_ptr<OrderWatch>& order_watch() const { return order_watch_; }
    // Each feed's link state and message counters, written by the thread that owns it.
    const std::shared_ptr<FeedHealth>& feed_health() const { return feed_health_; }
    // Which market's chart is on screen, so that its history keeps full detail.
    ChartWatch& chart_watch() { return *chart_watch_; }
    // When the event loop draws its next frame, so that feed readers can read what comes
    // before it in one go; the event loop is its only writer.
    const std::shared_ptr<FrameHold>& frame_hold() const { return frame_hold_; }

    // The recording every feed hands its bytes to; set before the workers start, then read.
    void set_recorder(std::shared_ptr<api::rec::Recorder> r) { recorder_ = std::move(r); }
    const std::shared_ptr<api::rec::Recorder>& recorder() const { return recorder_; }
    api::rec::RecordTap record_tap() const { return api::rec::RecordTap(recorder_); }

  private:
    chan::Sender<DataEvent> events_tx_;
    chan::Receiver<DataEvent> events_rx_;
    mutable std::shared_mutex mu_;
    DashboardData data_;
    std::atomic<std::uint64_t> generation_{0};
    Waker ui_waker_;
    std::shared_ptr<OrderWatch> order_watch_ = std::make_shared<OrderWatch>();
    std::shared_ptr<FeedHealth> feed_health_ = std::make_shared<FeedHealth>();
    std::shared_ptr<ChartWatch> chart_watch_ = std::make_shared<ChartWatch>();
    std::shared_ptr<FrameHold> frame_hold_ = std::make_shared<FrameHold>();
    std::shared_ptr<api::rec::Recorder> recorder_;
};

// Takes a maker fill of the user off the resting orders it filled: same side and price,
// oldest first, as the book matches them. False when no listed order matches.
bool apply_own_fill_to_orders(MyOrders& orders, const FillReport& fill);

// Book order: sells from the lowest price up, then buys from the highest down; at one price
// the oldest first.
std::vector<OwnOrder> in_book_order(std::vector<OwnOrder> orders);

// When a connected relay counts as silent if no book comes before then.
std::optional<std::chrono::steady_clock::time_point> market_silent_at(const DashboardData& d);

// Applies one event to the data; the caller holds the write lock. False when nothing a
// screen shows changed (a link state equal to the current one, an arena list repeated).
bool apply_event(DashboardData& data, DataEvent&& e);

}  // namespace zx::tui
