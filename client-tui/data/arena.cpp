/*
 * Keeps the dashboard's arena data current by polling the admin endpoint and turning each answer
 * into events. The thread function builds one poller and runs its cycle until it is stopped. A
 * cycle carries out waiting destroy commands, lists the arenas, then sends their names, the
 * details of each and finally the rows. The conversions from reports to events are plain functions
 * that touch no shared state themselves. Dashboard data is only read here, briefly and under its
 * read lock, to learn which participants it already holds.
 */
#include "client-tui/data/arena.hpp"

#include <limits>
#include <utility>

#include <fmt/format.h>

#include "client-api/log/logger.hpp"
#include "client-tui/data/stop.hpp"

namespace zx::tui {
namespace {

// Endowments are unsigned on the wire; a figure beyond the signed range would otherwise show
// as a negative holding.
std::int64_t to_signed(std::uint64_t v) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Clamped before the cast: 9223372036854775808, one past the signed maximum, comes out as
    // 9223372036854775807.
    return static_cast<std::int64_t>(v > kMax ? kMax : v);
}

void send_log(DashboardState& state, LogLevel level, std::string text) {
    state.send(ev::Log{level, std::move(text)});
}

}  // namespace

// The info is optional and need not be an object, so both are checked before the lookup. Without a
// string "name", arena 7 is called "A-7".
std::string arena_asset_name(const api::ArenaStatusReport& report) {
    if (report.info && report.info->is_object()) {
        if (const std::string* name = report.info->find_string("name")) return *name;
    }
    return fmt::format("A-{}", report.arena_id);
}

// Gives exactly one row per report, in the same order; the cycle relies on this when it pairs the
// two by index.
std::vector<ArenaRow> arena_rows(const std::vector<api::ArenaStatusReport>& reports,
                                 std::uint64_t my_uid) {
    std::vector<ArenaRow> rows;
    rows.reserve(reports.size());
    for (const auto& r : reports) {
        ArenaRow row;
        row.phase_text = r.lifecycle;
        row.invite_code = r.invite_code;
        if (r.info && r.info->is_object()) {
            // Without a name the row keeps its default; the "A-7" style of substitute is used only
            // for asset names.
            if (const std::string* name = r.info->find_string("name")) row.name = *name;
        }
        row.arena_id = r.arena_id;
        row.market_asset_id = r.asset_id;
        row.num_traders = r.num_traders;
        row.is_owner = r.owner_user_id == my_uid;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Keyed by asset id, while the substitute name is made from the arena id: asset 40 of an unnamed
// arena 7 gives (40, "A-7").
ev::AssetNames arena_names(const std::vector<api::ArenaStatusReport>& reports) {
    ev::AssetNames names;
    for (const auto& r : reports)
        names.names.emplace_back(r.asset_id, arena_asset_name(r));
    return names;
}

// Every credential gets a label, but a starting row is made only for a user that `known` denies,
// so a participant already on the dashboard is not sent its opening figures again.
ev::ArenaDetail arena_detail(std::uint64_t arena_id, const api::ArenaCreatedReport& info,
                             std::uint64_t my_uid,
                             const std::function<bool(std::uint64_t)>& known) {
    ev::ArenaDetail detail;
    detail.arena_id = arena_id;
    detail.labels.reserve(info.credentials.size());
    for (const api::ArenaCredential& cred : info.credentials) {
        api::Endowment e;
        // A credential without an endowment entry is no error: it keeps the default one.
        if (auto it = info.initial_endowments.find(cred.user_id);
            it != info.initial_endowments.end()) {
            e = it->second;
        }
        ParticipantLabel pl;
        // A label that is not a string is no label.
        if (cred.metadata && cred.metadata->is_object()) {
            if (const std::string* name = cred.metadata->find_string("label")) pl.name = *name;
        }
        pl.user_id = cred.user_id;
        pl.generator = cred.role.kind == api::ArenaRole::Kind::Generator;
        // The role's trader value is used only when the role is not a generator.
        pl.trader = pl.generator ? 0 : cred.role.trader;
        // Only the user's own credentials: a member may be shown several, and an owner trades
        // under one of them too.
        pl.me = cred.user_id == my_uid;
        pl.initial_cash = to_signed(e.cash);
        pl.initial_inventory = to_signed(e.inventory);
        if (!known(cred.user_id)) {
            ParticipantRow row;
            row.user_id = cred.user_id;
            row.returns_limit = 150;
            row.cash = pl.initial_cash;
            row.inventory = pl.initial_inventory;
            row.initial_cash = pl.initial_cash;
            row.initial_inventory = pl.initial_inventory;
            row.initial_price = info.reference_price;
            row.fill_count = 0;
            detail.rows.push_back(std::move(row));
        }
        detail.labels.push_back(std::move(pl));
    }
    return detail;
}

ArenaPoller::ArenaPoller(ArenaThreadArgs& args)
    : args_(args),
      client_{args.endpoint, args.token, args.timing.request_timeout, args.state->record_tap()} {}

// Takes commands until none is waiting, without blocking. A failed destruction is reported and the
// next command still runs.
void ArenaPoller::run_destructions() {
    DashboardState& state = *args_.state;
    while (true) {
        auto [id, err] = args_.commands.try_recv();
        if (!id) break;
        if (auto r = api::destroy(client_, *id); r) {
            std::string text = fmt::format("Arena {} destroyed", *id);
            log::info(kArenaLogTarget, "{}", text);
            // Passed as a copy, because the status after it takes the string by move.
            send_log(state, LogLevel::Info, text);
            state.send(ev::Status{std::move(text)});
        } else {
            std::string text = fmt::format("Destroy arena {}: {}", *id, r.error().to_string());
            log::warn(kArenaLogTarget, "{}", text);
            // Seen where the user pressed "x", not only on the Log screen.
            state.send(ev::Status{text, Tone::Error});
            send_log(state, LogLevel::Err, std::move(text));
        }
    }
}

// A failure costs only this arena's details for this cycle: it is logged and the caller goes on
// with the next arena. Ownership changes nothing but the log wording.
void ArenaPoller::send_details(const api::ArenaStatusReport& report, bool is_owner) {
    DashboardState& state = *args_.state;
    auto info = api::get_info(client_, report.arena_id);
    if (!info) {
        if (is_owner) {
            log::warn(kArenaLogTarget, "  get_info({}) failed: {}", report.arena_id,
                      info.error().to_string());
        } else {
            log::warn(kArenaLogTarget, "  member get_info({}) failed: {}", report.arena_id,
                      info.error().to_string());
        }
        return;
    }
    // Locks anew for each lookup, after the request has finished, so the aggregator's writes never
    // wait on the network. The key holds both ids: one user in two arenas counts as two
    // participants.
    const auto known = [&](std::uint64_t user_id) {
        const auto lock = state.read_lock();
        return state.data().participants.contains({report.arena_id, user_id});
    };
    state.send(arena_detail(report.arena_id, *info, args_.my_uid, known));
}

void ArenaPoller::cycle() {
    DashboardState& state = *args_.state;
    ++cycle_;
    run_destructions();

    auto list = api::list_mine(client_);
    FeedCounters& health = (*state.feed_health())[Feed::Arena];
    // Set before the error check, so that a failed listing also shows in the feed's state.
    health.set_state(list ? FeedState::Connected : FeedState::Reconnecting);
    if (!list) {
        const std::string why = list.error().to_string();
        log::warn(kArenaLogTarget, "[cycle={}] list_my_arenas failed: {}", cycle_, why);
        send_log(state, LogLevel::Warn, fmt::format("Arena refresh: {}", why));
        // Leaves before any arena event is sent, so a failed listing is not mistaken for an empty
        // one.
        return;
    }
    health.messages(1);
    const std::vector<api::ArenaStatusReport>& reports = *list;
    log::info(kArenaLogTarget, "[cycle={}] list_my_arenas → {} arena(s)", cycle_, reports.size());

    // Built ahead of the details, which need the ownership flag, but sent after them.
    std::vector<ArenaRow> rows = arena_rows(reports, args_.my_uid);
    // The names go to the aggregator like everything else: it alone writes the dashboard.
    state.send(arena_names(reports));

    for (std::size_t i = 0; i < reports.size(); ++i)
        send_details(reports[i], rows[i].is_owner);

    state.send(ev::Arenas{std::move(rows)});
}

void run_arena_thread(ArenaThreadArgs args) {
    log::info(kArenaLogTarget, "Arena thread starting, ep={}", args.endpoint);
    // Without an endpoint the thread ends here, before a poller exists or any request is made.
    if (args.endpoint.empty()) {
        send_log(*args.state, LogLevel::Warn,
                 "Arena endpoint not configured — arena screen disabled");
        return;
    }
    const std::string connected = fmt::format("Arena: connected to {}", args.endpoint);
    log::info(kArenaLogTarget, "{}", connected);
    send_log(*args.state, LogLevel::Info, connected);
    log::info(kArenaLogTarget, "Arena thread ready. my_uid={}", args.my_uid);

    ArenaPoller poller(args);
    while (!stop_signalled(args.stop)) {
        poller.cycle();
        // Waiting on the stop channel makes the pause end as soon as the thread is stopped.
        auto [msg, err] = args.stop.recv_timeout(args.timing.cycle_pause);
        // A message or a closed channel ends the loop; a pause that merely runs out leads to the
        // next cycle. A stop that arrives during a cycle takes effect once that cycle is done.
        if (msg || err == chan::RecvError::Disconnected) break;
    }
    log::info(kArenaLogTarget, "Arena thread shutting down");
}

}  // namespace zx::tui
