/*
 * Draws one frame of the terminal screen in two stages: draw_frame first builds a FrameModel from
 * the shared state under a read lock, then paints that model into the buffer with the lock
 * released. Between the stages it writes back to `app.view` what the frame settled, such as the
 * click areas, the help scroll and the log page size, for input handling to use. The returned time
 * is when the picture next changes by itself, so the caller knows how long it may sleep. The login
 * screen takes a separate path that needs no hub.
 */
#include "client-tui/ui/frame.hpp"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "client-tui/data/replay.hpp"
#include "client-tui/keys.hpp"
#include "client-tui/selection.hpp"
#include "client-tui/ui/format.hpp"
#include "client-tui/ui/help_overlay.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/login/login_screen.hpp"
#include "client-tui/ui/panel.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "client-tui/ui/theme.hpp"
#include "common/deadline.hpp"
#include "term/layout.hpp"
#include "term/widgets/block.hpp"
#include "term/widgets/clear.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {
namespace {

using term::Length;
using term::Min;

using Clock = std::chrono::steady_clock;

// Rows inside a bordered panel, less a header row when the panel has one.
std::size_t body_rows(term::Rect area, bool header) {
    // The test comes before the subtraction because the unsigned result would wrap on a panel of
    // fewer than two rows. A panel 10 rows high has 8 inside its border and 7 under a header; one
    // 3 rows high with a header has 0.
    const std::size_t inner = area.height > 2 ? area.height - 2u : 0u;
    return header && inner > 0 ? inner - 1 : inner;
}

// Resolves the view's selection against the current data into the ids that the focused panels
// follow. The participant is set just when the selected id is still among those shown for the
// arena, so a participant who has left the list is not highlighted.
PanelFocus screen_focus(const DashboardView& view, const DashboardData& d) {
    const ScreenSpec& spec = screen_spec(view.screen);
    const Resolved r = resolve(spec.focus, view, d);
    PanelFocus f;
    f.asset_id = r.asset;
    f.arena_id = r.arena;
    f.moves = spec.moves;
    if (spec.moves == Moves::Participants && r.arena) {
        for (const std::uint64_t id : participant_ids_shown(view, d, *r.arena)) {
            if (id == view.participant.id) f.participant_key = id;
        }
    }
    return f;
}

PanelModel panel_model(const Placement& at, const PanelFocus& focus, const ScreenSpec& spec,
                       const DashboardView& view, const DashboardData& d, const FeedHealth& health,
                       const api::rec::Recorder* recorder, Clock::time_point now) {
    // The row counts passed here come from the placed area, so each list model is built for the
    // space it will be drawn in. The results are drawn after the read lock is gone, so a model
    // must not keep pointers or references into `d`.
    switch (at.panel) {
        case Panel::AssetList:
        case Panel::AssetListCompact:
            return asset_list_model(d, focus, at.panel == Panel::AssetListCompact,
                                    body_rows(at.area, true), now, &view.markets);
        case Panel::ArenaList:
        case Panel::ArenaListCompact:
            return arena_list_model(d, focus, at.panel == Panel::ArenaListCompact,
                                    body_rows(at.area, true), now, &view.arenas);
        case Panel::Portfolio:
            return portfolio_model(d, focus, now, body_rows(at.area, true));
        case Panel::EventLog:
            // On a screen whose keys move through the log, the panel is a pager driven by
            // `view.log`; elsewhere it is the plain log.
            if (spec.moves == Moves::Log) {
                return event_log_pager_model(d, body_rows(at.area, false), view.log);
            }
            return event_log_model(d, body_rows(at.area, false));
        case Panel::FillTape: {
            FillTapeModel tape = fill_tape_model(d, focus, body_rows(at.area, false));
            tape.observer_lost = observer_lost_for(d, now);
            return tape;
        }
        case Panel::PriceChart:
            // The zoom level is looked up by the asset and arena pair, with 0 for a missing half,
            // so each pair can have its own level. `spec.zoom` tells the model whether this screen
            // has a zoom target.
            return chart_model(
                d, focus, spec.zoom != Target::None,
                view.chart_zoom.level({focus.asset_id.value_or(0), focus.arena_id.value_or(0)}),
                at.area, now);
        case Panel::OrderBook:
            return order_book_model(d, focus.asset_id, now);
        case Panel::AssetInfo:
            return asset_info_model(d, focus);
        case Panel::Participants:
            return participants_model(d, focus, body_rows(at.area, true), now, &view.participants);
        case Panel::MyOrders:
            return my_orders_model(d, focus.asset_id, body_rows(at.area, true), now);
        case Panel::FeedHealth:
            return feed_health_model(health, now, recorder);
    }
    // Reached when the panel matches no case: a log with zero rows.
    return event_log_model(d, 0);
}

// A failure stays until a key has been pressed after it showed; anything else for its time.
bool status_visible(const StatusMessage& s, const DashboardView& view, Clock::time_point now) {
    // Sequence numbers, not time, decide for errors: one with seq 8 shows while the dismissed mark
    // is 7 and goes once the mark reaches 8.
    if (s.tone == Tone::Error) return s.seq > view.status_dismissed;
    return now - s.at < kStatusLifetime;
}

// Builds the top bar's message from parts that can be shown side by side, in a fixed order: replay
// position, last status, running kills, refused session. The tone follows the status when there is
// one; the later parts set it just when nothing stands before them, so they never override an
// error's tone.
TopBarModel top_bar_model(const App& app, const DashboardData& d, Clock::time_point now) {
    TopBarModel top;
    top.lit_tab = screen_spec(app.view.screen).tab;
    top.user = app.status_label;
    top.connected = d.market_connected;
    // Silence is reported just while connected; a lost connection is shown through `connected`
    // instead.
    top.silent = d.market_connected && market_stale_for(d, now).has_value();
    // An open confirmation takes the whole message and returns early. `status_seq` then keeps its
    // default, so draw_frame does not record a status hidden behind the prompt as shown.
    if (const auto& prompt = app.view.destroy_prompt; prompt && now < prompt->until) {
        top.message =
            fmt::format(fmt::runtime(label(L::confirm_destroy)), prompt->arena_id, prompt->name);
        top.tone = MessageTone::Prompt;
        return top;
    }
    std::vector<std::string> parts;
    // Always first: where in the recording the screen is.
    if (app.replay) {
        parts.push_back(app.replay->status_text(now));
        top.tone = MessageTone::Progress;
    }
    if (d.status && status_visible(*d.status, app.view, now)) {
        parts.push_back(d.status->text);
        top.tone = d.status->tone == Tone::Error ? MessageTone::Error : MessageTone::Info;
        top.status_seq = d.status->seq;
    }
    // From "k" to its outcome the user sees that it runs, beside an earlier outcome.
    if (const auto& running = app.view.kills_running; !running.empty()) {
        // The oldest entry is named and the rest are counted: with three running, the text names
        // the first and adds 2 more.
        std::string text = fmt::format(fmt::runtime(label(L::kill_running)),
                                       asset_symbol(d, running.front().asset_id));
        if (running.size() > 1) {
            text += ' ';
            text += fmt::format(fmt::runtime(label(L::kill_running_more)), running.size() - 1);
        }
        if (parts.empty()) top.tone = MessageTone::Progress;
        parts.push_back(std::move(text));
    }
    // Stays until the login holds again: nothing else will bring the data back.
    if (d.session_refused) {
        if (parts.empty()) top.tone = MessageTone::Error;
        parts.emplace_back(label(L::session_refused));
    }
    if (!parts.empty()) top.message = fmt::format("{}", fmt::join(parts, "  ·  "));
    return top;
}

// The rows of the lists a click selects in, where this frame draws them.
ClickMap click_map(const FrameModel& m, std::uint16_t width) {
    ClickMap map;
    map.tabs = tab_columns(m.top, width);
    // `ids` must be in the order of the drawn rows, since a click is matched to an id by its row.
    // A panel without room for a row under its header adds no click area.
    const auto table_rows = [&](const PanelDraw& panel, Moves moves, auto&& ids) {
        // Inside the border, under the header row.
        const term::Rect inner = panel.area.inner(1);
        if (inner.height < 2) return;
        map.lists.push_back({term::Rect{inner.x, static_cast<std::uint16_t>(inner.y + 1),
                                        inner.width, static_cast<std::uint16_t>(inner.height - 1)},
                             moves, std::move(ids)});
    };
    for (const PanelDraw& panel : m.panels) {
        std::vector<std::uint64_t> ids;
        // Lists that are not selectable on this screen are left out, so clicks on them select
        // nothing.
        if (const auto* a = std::get_if<AssetListModel>(&panel.model); a && a->selectable) {
            for (const AssetRowModel& r : a->rows)
                ids.push_back(r.id);
            table_rows(panel, Moves::Markets, std::move(ids));
        } else if (const auto* r = std::get_if<ArenaListModel>(&panel.model); r && r->selectable) {
            for (const ArenaRowModel& row : r->rows)
                ids.push_back(row.arena_id);
            table_rows(panel, Moves::Arenas, std::move(ids));
        } else if (const auto* p = std::get_if<ParticipantsModel>(&panel.model);
                   p && p->selectable) {
            for (const ParticipantRowModel& row : p->rows)
                ids.push_back(row.user_id);
            table_rows(panel, Moves::Participants, std::move(ids));
        } else if (const auto* log = std::get_if<EventLogModel>(&panel.model); log && log->pager) {
            // The pager has no header row, so its click area is the whole inside of the border.
            map.lists.push_back({panel.area.inner(1), Moves::Log, log->numbers});
        }
    }
    return map;
}

}  // namespace

// Collects what one frame shows, together with the earliest time at which it would look different
// without new data. It reads `d` throughout, so the caller must hold the lock; it changes neither
// the app nor the data.
FrameModel frame_model(const App& app, const DashboardData& d, term::Rect area,
                       Clock::time_point now) {
    FrameModel m;
    m.top = top_bar_model(app, d, now);
    m.help = app.view.show_help;
    m.help_scroll = app.view.help_scroll;
    m.replay = app.replay != nullptr;
    const ScreenSpec& spec = screen_spec(app.view.screen);
    const PanelFocus focus = screen_focus(app.view, d);
    // A long message takes rows of its own, leaving the panels at least a few.
    const auto top_rows = top_bar_height(m.top, area.width, area.height > 8 ? area.height - 8 : 1);
    const auto main = term::rows(area, {Length(top_rows), Min(5)});
    m.top_area = main[0];
    // Used when the app has no hub. It is static because `health` is a reference and needs an
    // object that outlives this statement.
    static const FeedHealth kNoFeeds;
    const FeedHealth& health = app.hub ? *app.hub->feed_health() : kNoFeeds;
    const api::rec::Recorder* recorder = app.hub ? app.hub->recorder().get() : nullptr;
    // The screen's layout splits the area under the top bar. Placements not marked as focused get
    // an empty PanelFocus, so they show no selection.
    for (const Placement& at : spec.layout(main[1])) {
        m.panels.push_back({at.area, panel_model(at, at.focused ? focus : PanelFocus{}, spec,
                                                 app.view, d, health, recorder, now)});
    }
    if (app.view.log.opened) {
        // The entry is copied, as the popup is drawn after the lock is released. If the opened
        // line is no longer found, no popup appears.
        if (const LogEntry* e = log_line(d, *app.view.log.opened)) m.log_popup = *e;
    }
    if (m.help) {
        // The note concerns the asset that the kill key would act on here, and is worked out just
        // while the help is open.
        if (const auto target = resolve(spec.kill, app.view, d).asset) {
            m.kill_note = kill_note(d, *target, now);
        }
    }
    // From here on `redraw_at` gathers the soonest change. The first branch may assign it directly
    // because nothing is set yet; later ones go through `earliest` so that they cannot push an
    // earlier time back. With a market stale for 12.3 s, the next change is 0.7 s away.
    const auto next_change = [&](Clock::duration age) { return now + until_age_changes(age); };
    if (const auto age = market_stale_for(d, now)) {
        // The "stale 12s" marks move on with every whole second, then minute.
        m.redraw_at = next_change(*age);
    } else if (const auto silent = market_silent_at(d)) {
        // One millisecond past the limit, so that the redraw finds the market already stale rather
        // than exactly at the edge.
        m.redraw_at = *silent + std::chrono::milliseconds(1);  // the marks appear by themselves
    }
    if (const auto lost = observer_lost_for(d, now)) {
        m.redraw_at = earliest(m.redraw_at, next_change(*lost));  // "observer lost 12s" ticks
    }
    for (const PanelDraw& panel : m.panels) {
        // The feed line's rates and ages are counters, not events: while a feed has shown
        // signs of life, it is read again each second, or when the age of a silent one (which
        // shows no rate) next reads otherwise. With every feed down nothing on it moves.
        if (const auto* feeds = std::get_if<FeedHealthModel>(&panel.model)) {
            for (const FeedHealthItem& item : feeds->items) {
                // A feed that is down or has never been heard from has no moving figure, so it
                // must not wake the screen.
                if (item.state == FeedState::Down || !item.since_last) continue;
                m.redraw_at = earliest(m.redraw_at, item.silent ? next_change(*item.since_last)
                                                                : now + std::chrono::seconds(1));
            }
        }
        // So do the ages of the order list and of its orders.
        if (const auto* mine = std::get_if<MyOrdersModel>(&panel.model);
            mine && mine->state == MyOrdersModel::State::Listed) {
            m.redraw_at = earliest(m.redraw_at, next_change(mine->age));
            // An order's age can turn over sooner than the list's: a list 10 s old changes within
            // 1 s, but at 75 s it waits 45 s while an order aged 5.5 s needs a redraw in 0.5 s.
            for (const MyOrderRow& row : mine->rows) {
                if (row.age) m.redraw_at = earliest(m.redraw_at, next_change(*row.age));
            }
        }
    }
    // At `until` top_bar_model stops showing the prompt, and this redraw makes it vanish without a
    // key press.
    if (app.view.destroy_prompt && now < app.view.destroy_prompt->until) {
        m.redraw_at = earliest(m.redraw_at, app.view.destroy_prompt->until);
    }
    // A message goes when its time is up.
    if (d.status && d.status->tone != Tone::Error && m.top.status_seq == d.status->seq) {
        m.redraw_at = earliest(m.redraw_at, d.status->at + kStatusLifetime);
    }
    return m;
}

// Paints from the model alone, without the app or the shared state, so no lock is needed. The
// order matters because later drawing covers earlier: background, panels, top bar, log popup and
// last the help.
void draw_frame_model(term::Buffer& buf, const FrameModel& m) {
    const term::Rect area = buf.area();
    const Palette p = palette();
    term::Block background;
    background.style = fg_style(p.fg).with_bg(p.bg);
    background.render(area, buf);

    for (const PanelDraw& panel : m.panels) {
        // The branch is chosen at compile time from the model's type. The final else takes
        // whatever is not named above it, so a new panel model needs its own branch or it ends up
        // at draw_participants.
        std::visit(
            [&](const auto& model) {
                using T = std::decay_t<decltype(model)>;
                if constexpr (std::is_same_v<T, AssetListModel>) {
                    draw_asset_list(buf, panel.area, model);
                } else if constexpr (std::is_same_v<T, ArenaListModel>) {
                    draw_arena_list(buf, panel.area, model);
                } else if constexpr (std::is_same_v<T, PortfolioModel>) {
                    draw_portfolio(buf, panel.area, model);
                } else if constexpr (std::is_same_v<T, EventLogModel>) {
                    draw_event_log(buf, panel.area, model);
                } else if constexpr (std::is_same_v<T, FillTapeModel>) {
                    draw_fill_tape(buf, panel.area, model);
                } else if constexpr (std::is_same_v<T, ChartModel>) {
                    draw_price_chart(buf, panel.area, model);
                } else if constexpr (std::is_same_v<T, OrderBookModel>) {
                    draw_order_book(buf, panel.area, model);
                } else if constexpr (std::is_same_v<T, AssetInfoModel>) {
                    draw_asset_info(buf, panel.area, model);
                } else if constexpr (std::is_same_v<T, MyOrdersModel>) {
                    draw_my_orders(buf, panel.area, model);
                } else if constexpr (std::is_same_v<T, FeedHealthModel>) {
                    draw_feed_health(buf, panel.area, model);
                } else {
                    draw_participants(buf, panel.area, model);
                }
            },
            panel.model);
    }
    draw_top_bar(buf, m.top_area, m.top);
    if (m.log_popup) draw_log_popup(buf, area, *m.log_popup);
    if (m.help) draw_help(buf, area, m.kill_note, m.help_scroll, m.replay);
}

// Draws the current screen and returns when it next changes by itself, or nullopt when nothing on
// it is timed. Besides the buffer it updates `app.view`, so drawing the same app twice can matter:
// key and mouse handling work with what the last frame stored.
std::optional<Clock::time_point> draw_frame(term::Buffer& buf, App& app, Clock::time_point now) {
    const term::Rect area = buf.area();
    if (app.view.screen == Screen::Login) {
        draw_login(buf, area, app);
        return login_next_change(app);
    }
    if (!app.hub) return std::nullopt;
    DashboardState& state = *app.hub;
    FrameModel model;
    {
        // The lock covers the reading and is released at the end of this block, so that painting
        // does not hold up the threads that write the state.
        const auto lock = state.read_lock();
        const DashboardData& d = state.data();
        // Must run before frame_model, which resolves the focus from the selections in `app.view`.
        settle_selections(app.view, d, app.hub->generation());
        // Kill switches whose outcome has come are no longer running.
        auto& running = app.view.kills_running;
        // Works from the front and relies on the queue being in rising seq order: with 4, 5 and 7
        // running and `kill_done_seq` at 5, just 7 remains.
        while (!running.empty() && running.front().seq <= d.kill_done_seq)
            running.pop_front();
        model = frame_model(app, d, area, now);
    }
    // Records which status the user could actually see, so that a key press can dismiss that one
    // and not a newer one that has not been drawn.
    app.view.status_shown = model.top.status_seq;
    if (model.help) {
        // Scrolled no further than the overlay can scroll at this size.
        app.view.help_scroll =
            help_layout(area, model.kill_note, model.help_scroll, model.replay).scroll;
        // The limited value goes to both places: the model draws with it, and the view keeps it so
        // that the next scroll step starts from the visible position instead of one beyond the
        // end.
        model.help_scroll = app.view.help_scroll;
    }
    // Built from the same model that is painted below, so the areas match the rows on screen.
    app.view.clicks = click_map(model, area.width);
    // The chart on screen keeps its full detail.
    std::uint64_t charted = 0;
    for (const PanelDraw& panel : model.panels) {
        if (const auto* log = std::get_if<EventLogModel>(&panel.model); log && log->pager) {
            // At least 1, so that paging still moves when the panel has no room for a row.
            app.view.log.page = std::max<std::size_t>(body_rows(panel.area, false), 1);
        }
        if (const auto* chart = std::get_if<ChartModel>(&panel.model); chart && chart->key) {
            charted = chart->key->first;
        }
    }
    // Stays 0 when no panel holds a chart with a key. Relaxed order is enough for a single number;
    // a reader must not infer from it that other data has been written.
    state.chart_watch().asset.store(charted, std::memory_order_relaxed);
    draw_frame_model(buf, model);
    return model.redraw_at;
}

}  // namespace zx::tui
