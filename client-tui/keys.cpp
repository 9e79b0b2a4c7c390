/*
 * Turns keys, mouse events and pasted text into changes of the App's view, events and requests
 * sent through the hub, and commands to the replay clock. A key first meets whatever is open (the
 * filter line, an opened log line, a destroy prompt, the help) and only then the action that the
 * binding table gives it. Mouse input skips the table but shares the helpers that move a
 * selection, open a row and change tabs. Helpers that need dashboard data take the hub's read lock
 * themselves, so they are called without it held. Input that gets as far as an action ends in
 * sync_order_watch, which points the order watch at the asset the screen is now about.
 */
#include "client-tui/keys.hpp"

#include <algorithm>
#include <cctype>
#include <limits>

#include <fmt/format.h>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/data/replay.hpp"
#include "client-tui/kill_switch.hpp"
#include "client-tui/selection.hpp"
#include "client-tui/ui/theme.hpp"
#include "client-tui/ui/widgets/arena_list.hpp"
#include "client-tui/ui/widgets/asset_list.hpp"
#include "client-tui/ui/widgets/event_log.hpp"
#include "client-tui/ui/widgets/participants.hpp"
#include "common/utf8.hpp"

namespace zx::tui {
namespace {

using term::KeyCode;
namespace mod = term::keymod;

constexpr KeyMatch chr(char32_t c) {
    return {KeyCode::Char, c, mod::none};
}
constexpr KeyMatch ctrl(char32_t c) {
    return {KeyCode::Char, c, mod::control};
}
constexpr KeyMatch special(KeyCode code, std::uint8_t modifiers = mod::none) {
    return {code, 0, modifiers};
}

// Order matters, because binding_for returns the first row that matches. Home stands here twice,
// so a key press yields Action::Home, and handle_dashboard_key turns that into ReplayStart where
// it applies. Several rows with an empty key text share the help label of the row before them.
constexpr KeyBinding kBindings[] = {
    // One help row speaks for the four screen keys.
    {Action::GoOverview, {chr('1')}, "  1-4", L::help_navigation, L::help_screens},
    {Action::GoMarket, {chr('2')}, "", L::help_navigation, L::help_screens},
    {Action::GoArenas, {chr('3')}, "", L::help_navigation, L::help_screens},
    {Action::GoLog, {chr('4')}, "", L::help_navigation, L::help_screens},
    // "k" is the kill switch, so it is never a movement key.
    {Action::Up, {special(KeyCode::Up)}, "  ↑/↓", L::help_navigation, L::help_select},
    {Action::Down, {special(KeyCode::Down)}, "", L::help_navigation, L::help_select},
    {Action::Open, {special(KeyCode::Enter)}, "  Enter", L::help_navigation, L::help_open},
    {Action::Back, {special(KeyCode::Esc)}, "  Esc", L::help_navigation, L::help_back},
    {Action::NextTab, {special(KeyCode::Tab)}, "", L::help_navigation, L::help_navigation},
    {Action::PrevTab,
     {special(KeyCode::BackTab), special(KeyCode::BackTab, mod::shift),
      special(KeyCode::Tab, mod::shift)},
     "",
     L::help_navigation,
     L::help_navigation},
    {Action::ZoomIn, {chr('+'), chr('=')}, "  +/-", L::help_charts, L::help_zoom},
    {Action::ZoomOut, {chr('-')}, "", L::help_charts, L::help_zoom},
    {Action::ZoomAll, {chr('a')}, "  a", L::help_charts, L::help_zoom_all},
    {Action::Theme, {chr('t'), chr('T')}, "  t/T", L::help_display, L::help_cycle_theme},
    {Action::Language, {chr('l'), chr('L')}, "  l/L", L::help_display, L::help_cycle_language},
    {Action::Help, {chr('?'), chr('h'), chr('H')}, "  ?", L::help_display, L::help_toggle},
    {Action::Kill, {chr('k'), chr('K')}, "  k", L::help_system, L::help_kill},
    {Action::RefreshOrders, {chr('r'), chr('R')}, "  r", L::help_system, L::help_refresh_orders},
    {Action::Destroy, {chr('x'), chr('X')}, "  x", L::help_system, L::help_destroy},
    {Action::Quit,
     {chr('q'), chr('Q'), ctrl('c'), ctrl('q')},
     "  Ctrl+C/Q",
     L::help_system,
     L::quit},
    {Action::Filter, {chr('/')}, "  /", L::help_lists, L::help_filter},
    {Action::SortNext, {chr('s')}, "  s/S", L::help_lists, L::help_sort},
    {Action::SortReverse, {chr('S')}, "", L::help_lists, L::help_sort},
    {Action::SortReset, {chr('o'), chr('O')}, "  o", L::help_lists, L::help_sort_reset},
    {Action::PageUp, {special(KeyCode::PageUp)}, "  PgUp/PgDn", L::help_lists, L::help_log_scroll},
    {Action::PageDown, {special(KeyCode::PageDown)}, "", L::help_lists, L::help_log_scroll},
    {Action::Home, {special(KeyCode::Home)}, "  Home/End", L::help_lists, L::help_log_scroll},
    {Action::End, {special(KeyCode::End)}, "", L::help_lists, L::help_log_scroll},
    {Action::LogLevels, {chr('e'), chr('E')}, "  e", L::help_lists, L::help_log_levels},
    // Only a replay acts on these. Home is matched above; off the Log screen it starts the
    // replay over.
    {Action::ReplayPause, {chr(' ')}, "  Space", L::help_replay, L::help_replay_pause},
    {Action::ReplaySlower, {chr('<')}, "  </>", L::help_replay, L::help_replay_speed},
    {Action::ReplayFaster, {chr('>')}, "", L::help_replay, L::help_replay_speed},
    {Action::ReplayBack, {special(KeyCode::Left)}, "  ←/→", L::help_replay, L::help_replay_jump},
    {Action::ReplayForward, {special(KeyCode::Right)}, "", L::help_replay, L::help_replay_jump},
    {Action::ReplayStart, {special(KeyCode::Home)}, "  Home", L::help_replay, L::help_replay_start},
};

bool matches(const KeyMatch& m, const term::KeyEvent& key) {
    // An F match with ch 0 fits no key at all, not even a function key.
    if (m.code == KeyCode::F && m.ch == 0) return false;
    if (key.code != m.code) return false;
    // Keys other than characters need exactly the listed modifiers: Shift+Up matches nothing,
    // which is why BackTab is listed both with and without Shift.
    if (m.code != KeyCode::Char) return key.modifiers == m.modifiers;
    const bool control = key.has(mod::control);
    // Shift is not compared for characters, since the character itself already tells "s" from "S".
    // Alt always rules a match out, and Control must be held exactly when the binding asks for it.
    if (key.has(mod::alt) || control != ((m.modifiers & mod::control) != 0)) return false;
    // A chord may arrive as either case of its letter.
    if (control && key.ch < 0x80 && m.ch < 0x80) {
        // Setting bit 0x20 folds ASCII letters to lower case: "C" is 0x43 and becomes 0x63, the
        // code of "c".
        return (key.ch | 0x20) == (m.ch | 0x20);
    }
    return key.ch == m.ch;
}

enum class Zoom { In, Out, All };

// Works out under the lock which chart the screen zooms, then changes the view after releasing it.
// Without a price history for that asset there is no chart to zoom, and the key does nothing.
void zoom(App& app, Zoom z) {
    if (!app.hub) return;
    Resolved chart;
    bool has_history = false;
    {
        const auto lock = app.hub->read_lock();
        const DashboardData& d = app.hub->data();
        chart = resolve(screen_spec(app.view.screen).zoom, app.view, d);
        has_history = chart.asset && d.price_history.find(*chart.asset);
    }
    if (!has_history) return;
    // The arena is part of the key, so an asset's chart in an arena is zoomed apart from one
    // outside any arena, which uses 0.
    const ChartKey key{*chart.asset, chart.arena.value_or(0)};
    switch (z) {
        case Zoom::In:
            app.view.chart_zoom.in(key);
            break;
        case Zoom::Out:
            app.view.chart_zoom.out(key);
            break;
        case Zoom::All:
            app.view.chart_zoom.all(key);
            break;
    }
}

void replay_key(ReplayClock& clock, Action action, std::chrono::steady_clock::time_point now) {
    // Ten seconds of recorded time, not of watching: at 4x that is what plays in 2.5 seconds.
    constexpr auto kJump = std::chrono::seconds(10);
    switch (action) {
        case Action::ReplayPause:
            clock.toggle_pause(now);
            break;
        case Action::ReplaySlower:
            clock.slower(now);
            break;
        case Action::ReplayFaster:
            clock.faster(now);
            break;
        case Action::ReplayBack:
            clock.jump(-kJump, now);
            break;
        case Action::ReplayForward:
            clock.jump(kJump, now);
            break;
        case Action::ReplayStart:
            clock.home(now);
            break;
        default:
            break;
    }
}

// The text travels as an event like the dashboard's other input instead of being written into the
// data here, where only a read lock is ever taken. Without a hub it is dropped.
void post_status(App& app, std::string text) {
    if (app.hub) app.hub->send(ev::Status{std::move(text)});
}

void go_to(App& app, Screen screen) {
    // With the stack emptied, the next Back leads to the Overview and not to a screen left behind
    // before the switch.
    app.view.nav_stack.clear();
    app.view.screen = screen;
}

// Moves the Log screen's pager by `by` shown lines (down: newer); at the newest line it follows
// new lines again.
void scroll_log(App& app, std::int64_t by) {
    if (!app.hub || screen_spec(app.view.screen).moves != Moves::Log) return;
    LogView& log = app.view.log;
    const auto lock = app.hub->read_lock();
    const std::vector<std::uint64_t> lines = log_lines_shown(app.hub->data(), log.min_level);
    if (lines.empty()) return;
    const auto last = static_cast<std::int64_t>(lines.size() - 1);
    std::int64_t at = last;
    if (log.cursor) {
        const auto it = std::upper_bound(lines.begin(), lines.end(), *log.cursor);
        at = it == lines.begin() ? 0 : (it - lines.begin()) - 1;
    }
    at = std::clamp<std::int64_t>(at + by, 0, last);
    if (at == last) {
        log.cursor.reset();
    } else {
        log.cursor = lines[static_cast<std::size_t>(at)];
    }
}

void page_log(App& app, Action a) {
    const auto page = static_cast<std::int64_t>(app.view.log.page);
    // Larger than a log is long, so the clamp in scroll_log ends at the first or last line, yet
    // small enough that adding it to a 64-bit index cannot overflow.
    constexpr std::int64_t kAll = std::numeric_limits<std::int32_t>::max();
    switch (a) {
        case Action::PageUp:
            scroll_log(app, -page);
            break;
        case Action::PageDown:
            scroll_log(app, page);
            break;
        case Action::Home:
            scroll_log(app, -kAll);
            break;
        default:
            scroll_log(app, kAll);
            break;
    }
}

void cycle_log_levels(App& app) {
    if (screen_spec(app.view.screen).moves != Moves::Log) return;
    // Steps Info, Warn, Err and back to Info. The level has to change before scroll_log runs,
    // which picks the shown lines by it. If no line passes the new level, scroll_log returns early
    // and the cursor keeps its place for the next step.
    LogLevel& min = app.view.log.min_level;
    min = min == LogLevel::Info   ? LogLevel::Warn
          : min == LogLevel::Warn ? LogLevel::Err
                                  : LogLevel::Info;
    // The line read stays, or the last shown line before it (scroll_log by 0).
    scroll_log(app, 0);
}

void open_log_line(App& app) {
    if (!app.hub) return;
    LogView& log = app.view.log;
    if (log.cursor) {
        log.opened = log.cursor;
        return;
    }
    // Without a cursor the pager follows the newest line, so the newest one shown is looked up
    // now. Its id is what gets stored, and the opened line does not change when later ones arrive.
    const auto lock = app.hub->read_lock();
    const std::vector<std::uint64_t> lines = log_lines_shown(app.hub->data(), log.min_level);
    if (!lines.empty()) log.opened = lines.back();
}

void open_detail(App& app) {
    const ScreenSpec& spec = screen_spec(app.view.screen);
    if (spec.moves == Moves::Log) {
        open_log_line(app);
        return;
    }
    // Screen::Login as a spec's `opens` means that the screen has no detail to open.
    if (!app.hub || spec.opens == Screen::Login) return;
    Resolved row;
    {
        const auto lock = app.hub->read_lock();
        // Selections are settled before resolve reads them, so Enter can act on a list in which
        // nothing has been chosen by hand yet.
        settle_selections(app.view, app.hub->data(), app.hub->generation());
        row = resolve(spec.focus, app.view, app.hub->data());
    }
    const std::optional<std::uint64_t> id =
        spec.opens == Screen::ArenaDetail ? row.arena : row.asset;
    if (!id) return;
    // back() restores this pair, so it has to be saved before the next two assignments overwrite
    // both values. Saving the id as well lets one detail screen open from another and still return
    // to the right item.
    app.view.nav_stack.emplace_back(app.view.screen, app.view.detail_id);
    app.view.screen = spec.opens;
    app.view.detail_id = *id;
    // A participant chosen in the arena viewed before says nothing about the one being opened.
    app.view.participant.reset();
}

// The list "/" and "s" act on here, if any.
ListRows* query_list(DashboardView& v) {
    switch (screen_spec(v.screen).query) {
        case Query::None:
            return nullptr;
        case Query::Markets:
            return &v.markets;
        case Query::Arenas:
            return &v.arenas;
        case Query::Participants:
            return &v.participants;
    }
    return nullptr;
}

// The sorts the list offers in the form this screen draws it: those of its shown columns.
bool sort_offered(const DashboardView& v, std::uint8_t sort) {
    switch (screen_spec(v.screen).query) {
        case Query::Markets:
            return asset_sort_column(sort, v.screen == Screen::Overview).has_value();
        case Query::Arenas:
            return arena_sort_column(sort, false).has_value();
        case Query::Participants:
            return participant_sort_column(sort).has_value();
        case Query::None:
            break;
    }
    return false;
}

// The counts include sort 0, the list's own order. Query::None would fall through to the
// participants' count, but change_sort returns before this call on a screen without a list.
std::uint8_t sort_count(Query q) {
    return q == Query::Markets ? kAssetSorts : q == Query::Arenas ? kArenaSorts : kParticipantSorts;
}

// Brings the lists up to date with a changed query, and keeps the selection on a listed row.
void query_changed(App& app) {
    if (!app.hub) return;
    // One lock spans both steps, so the rows and the selection are worked out from the same data.
    const auto lock = app.hub->read_lock();
    settle_selections(app.view, app.hub->data(), app.hub->generation());
    reselect_after_query(app.view, app.hub->data());
}

void change_sort(App& app, Action a) {
    ListRows* list = query_list(app.view);
    if (!list) return;
    ListQuery& q = list->query;
    switch (a) {
        case Action::SortNext: {
            const std::uint8_t n = sort_count(screen_spec(app.view.screen).query);
            // The list's own order is "o" away, so "s" walks the columns only.
            for (std::uint8_t step = 1; step < n; ++step) {
                // Tries the sorts after the current one, wrapping round. With n = 5 and sort 3 the
                // candidates are 4, 0, 1, 2, of which 0 is passed over and the first one offered
                // wins. If none is offered, the sort stays as it was.
                const auto next = static_cast<std::uint8_t>((q.sort + step) % n);
                if (next != 0 && sort_offered(app.view, next)) {
                    q.sort = next;
                    break;
                }
            }
            break;
        }
        case Action::SortReverse:
            q.descending = !q.descending;
            break;
        default:
            q.sort = 0;
            q.descending = false;
            break;
    }
    query_changed(app);
}

// While the filter line is open it takes the typing; the arrows still move in the list.
// False when the key is not the filter's.
bool edit_filter(App& app, const term::KeyEvent& key) {
    ListRows* list = query_list(app.view);
    if (!list || !list->query.editing) return false;
    ListQuery& q = list->query;
    switch (key.code) {
        case KeyCode::Char:
            // A chord is swallowed without being typed, so Ctrl+C and Ctrl+Q do not reach the quit
            // binding while the filter line is open.
            if (key.has(mod::control) || key.has(mod::alt)) return true;
            utf8::append(q.filter, key.ch);
            break;
        case KeyCode::Backspace:
            utf8::pop_back(q.filter);
            break;
        case KeyCode::Enter:
            // Enter keeps the filter and only closes the line. The listed rows do not change, so
            // query_changed is not needed; Esc below also empties the filter and does need it.
            q.editing = false;
            return true;
        case KeyCode::Esc:
            q.filter.clear();
            q.editing = false;
            break;
        case KeyCode::Up:
        case KeyCode::Down:
        case KeyCode::Tab:
        case KeyCode::BackTab:
            // Returning false passes these keys on to their bindings. The arrows leave the line
            // open, while Tab and BackTab close it first, so the list is not left in editing mode
            // when the screen changes.
            q.editing = key.code == KeyCode::Up || key.code == KeyCode::Down;
            return false;
        default:
            // Other keys, such as PageDown or Home, are consumed with no effect while the line is
            // open.
            return true;
    }
    query_changed(app);
    return true;
}

void move_selection(App& app, bool down) {
    const Moves moves = screen_spec(app.view.screen).moves;
    // The log is handled before this function takes the read lock, because scroll_log takes it
    // itself.
    if (moves == Moves::Log) {
        scroll_log(app, down ? 1 : -1);
        return;
    }
    if (!app.hub || moves == Moves::Nothing) return;
    DashboardView& v = app.view;
    const auto lock = app.hub->read_lock();
    const DashboardData& d = app.hub->data();
    settle_selections(v, d, app.hub->generation());
    // A step that finds no row, as in an empty list, leaves the selection untouched.
    const auto choose = [](ListSelection& sel, std::optional<std::uint64_t> id) {
        if (id) sel.choose(*id);
    };
    switch (moves) {
        case Moves::Markets:
            choose(v.market, step_markets(v, d, v.market.id, down));
            break;
        case Moves::AssetShown:
            // The screen always shows the asset "k" acts on: a move opens the next one.
            if (const auto next = step_markets(v, d, v.detail_id, down)) {
                // The market list's selection moves along with the asset shown, so returning to
                // the list finds the same asset selected.
                v.detail_id = *next;
                v.market.choose(*next);
            }
            break;
        case Moves::Arenas:
            choose(v.arena, step_in(arena_ids_shown(v, d), v.arena.id, down));
            break;
        case Moves::Participants:
            choose(v.participant,
                   step_in(participant_ids_shown(v, d, v.detail_id), v.participant.id, down));
            break;
        case Moves::Nothing:
        case Moves::Log:
            break;
    }
}

// The first "x" only asks; the second, within the window, sends the destroy request. Only the
// owner may destroy an arena: anyone else is told so at once, rather than by a refusal later.
void destroy_selected_arena(App& app, std::chrono::steady_clock::time_point now) {
    if (!app.hub || !screen_spec(app.view.screen).destroy) return;
    std::optional<DestroyPrompt> target;
    bool owner = false;
    {
        // The id and the name are copied into the prompt while the lock is held, so nothing below
        // it refers to the hub's data.
        const auto lock = app.hub->read_lock();
        const DashboardData& d = app.hub->data();
        settle_selections(app.view, d, app.hub->generation());
        if (const ArenaRow* a = app.view.arena.id ? find_arena(d, *app.view.arena.id) : nullptr) {
            target =
                DestroyPrompt{a->arena_id, arena_display_name(d, *a), now + kDestroyConfirmWindow};
            owner = a->is_owner;
        }
    }
    if (!target) return;
    if (!owner) {
        post_status(app, fmt::format(fmt::runtime(label(L::destroy_not_owner)), target->arena_id,
                                     target->name));
        return;
    }
    auto& prompt = app.view.destroy_prompt;
    // The second press counts only for the arena that was asked about and only before the window
    // closes. A late press, or one on another arena, falls through and asks again with a new
    // window.
    if (prompt && prompt->arena_id == target->arena_id && now < prompt->until) {
        prompt.reset();
        if (app.arena_tx) (void)app.arena_tx->try_send(target->arena_id);
        return;
    }
    prompt = std::move(target);
}

// Each call undoes one layer. With the help shown over a filtered list on an opened detail screen,
// the first call closes the help, the second clears the filter and the third leaves the screen.
void back(App& app) {
    if (app.view.show_help) {
        app.view.show_help = false;
        return;
    }
    // A kept filter goes first: Esc clears it before it leaves the screen.
    if (ListRows* list = query_list(app.view); list && !list->query.filter.empty()) {
        list->query.filter.clear();
        query_changed(app);
        return;
    }
    // Nothing to return to: this happens on a screen reached through a tab, since go_to empties
    // the stack.
    if (app.view.nav_stack.empty()) {
        app.view.screen = Screen::Overview;
        app.view.detail_id = 0;
        return;
    }
    // The pair is copied, not referenced, because pop_back destroys the element it came from.
    const auto [screen, id] = app.view.nav_stack.back();
    app.view.nav_stack.pop_back();
    app.view.screen = screen;
    app.view.detail_id = id;
}

}  // namespace

void sync_order_watch(App& app) {
    if (!app.hub) return;
    std::uint64_t asset = 0;
    {
        const auto lock = app.hub->read_lock();
        asset = resolve(screen_spec(app.view.screen).orders, app.view, app.hub->data())
                    .asset.value_or(0);
    }
    // An asset of 0 tells the watch that this screen shows no orders. The call comes after the
    // lock is released and is made whether or not the asset has changed.
    app.hub->order_watch()->show(asset);
}

void handle_mouse(App& app, const term::MouseEvent& mouse,
                  std::chrono::steady_clock::time_point now) {
    if (!mouse.pressed) return;
    // Shift, Alt and Control do not change what a button means here; a drag is no click.
    constexpr std::uint16_t kModifiers = 4 | 8 | 16;
    constexpr std::uint16_t kMotion = 32;
    // Leaving here, ahead of the resets below, keeps mere pointer movement from answering a
    // destroy prompt or dismissing a message.
    if ((mouse.button & kMotion) != 0) return;
    // Clears the modifier bits only: the wheel turned down with Control held arrives as 65 + 16 =
    // 81 and becomes 65 again.
    const std::uint16_t button = mouse.button & ~kModifiers;
    DashboardView& v = app.view;
    // Like any key, a click answers a pending destroy with no and dismisses a read failure.
    v.destroy_prompt.reset();
    v.status_dismissed = v.status_shown;
    // Buttons 64 and 65 are the wheel turned up and down. It scrolls the help if that shows and
    // otherwise moves like the arrow keys, except that nothing moves behind an opened log line.
    if (button == 64 || button == 65) {
        const bool down = button == 65;
        if (v.show_help) {
            v.help_scroll = down ? v.help_scroll + 1 : v.help_scroll > 0 ? v.help_scroll - 1 : 0;
        } else if (!v.log.opened) {
            move_selection(app, down);
        }
        sync_order_watch(app);
        return;
    }
    if (button != 0) return;
    if (v.show_help || v.log.opened) {
        // The overlay is read, not clicked through: a click closes it.
        v.show_help = false;
        v.log.opened.reset();
        return;
    }
    // A double click needs the same cell both times, so two quick clicks on neighbouring rows
    // select twice and open nothing.
    const bool twice = v.last_click && v.last_click->x == mouse.x && v.last_click->y == mouse.y &&
                       now - v.last_click->at <= kDoubleClick;
    // Forgetting the click after a pair makes a third quick click the start of a new pair instead
    // of a second double click.
    v.last_click = twice ? std::nullopt : std::optional(LastClick{mouse.x, mouse.y, now});
    if (mouse.y == 0) {
        // The row at the top of the screen holds the tabs. Each range includes its left column and
        // excludes its right one. A spec numbers its tab from 1 while this index starts at 0,
        // hence the `tab + 1`.
        for (std::size_t tab = 0; tab < v.clicks.tabs.size() && tab < kTabs.size(); ++tab) {
            const auto [left, right] = v.clicks.tabs[tab];
            // A click on the lit tab keeps a detail screen open, as its digit key does not.
            if (mouse.x >= left && mouse.x < right && screen_spec(v.screen).tab != tab + 1) {
                go_to(app, kTabs[tab].screen);
            }
        }
        sync_order_watch(app);
        return;
    }
    for (const ClickMap::Rows& list : v.clicks.lists) {
        if (!list.area.contains(mouse.x, mouse.y)) continue;
        // The area's top line is row 0: with the area at y 5, a click at y 7 picks ids[2]. The
        // contains check above keeps the subtraction from going below zero.
        const std::size_t row = mouse.y - list.area.y;
        // The area may be taller than its rows, so a click below the last one selects nothing.
        // Rows of a kind the present screen does not move through are ignored too, as their ids
        // would go to the wrong selection.
        if (row >= list.ids.size() || list.moves != screen_spec(v.screen).moves) break;
        const std::uint64_t id = list.ids[row];
        switch (list.moves) {
            case Moves::Markets:
                v.market.choose(id);
                break;
            case Moves::Arenas:
                v.arena.choose(id);
                break;
            case Moves::Participants:
                v.participant.choose(id);
                break;
            case Moves::Log:
                v.log.cursor = id;
                break;
            case Moves::Nothing:
            case Moves::AssetShown:
                break;
        }
        // The row was chosen just above, so open_detail resolves to the row under the pointer.
        if (twice) open_detail(app);
        break;
    }
    sync_order_watch(app);
}

bool paste_into_filter(App& app, std::string_view text) {
    ListRows* list = query_list(app.view);
    if (!list || !list->query.editing) return false;
    // Only the first line is taken, as the filter is a single line. Without a line break
    // find_first_of gives npos, and substr then keeps the whole text.
    text = text.substr(0, text.find_first_of("\r\n"));
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Step st = utf8::step(text, i);
        // Invalid UTF-8, control characters and DEL are left out while the rest is kept: "ab", a
        // tab and "c" are added as "abc".
        if (st.valid && st.cp >= 0x20 && st.cp != 0x7F) utf8::append(list->query.filter, st.cp);
        i += st.length;
    }
    query_changed(app);
    return true;
}

std::span<const KeyBinding> key_bindings() {
    return kBindings;
}

const KeyBinding* binding_for(const term::KeyEvent& key) {
    for (const KeyBinding& b : kBindings) {
        for (const KeyMatch& m : b.keys) {
            if (matches(m, key)) return &b;
        }
    }
    return nullptr;
}

std::string paste_key_refusal(const term::KeyEvent& key) {
    std::string name = key.has(mod::control) ? "Ctrl+" : "";
    if (key.code == KeyCode::Char) {
        // Control chords are shown in capitals, as in "Ctrl+C". The 0x80 limit keeps the argument
        // within what std::toupper accepts; values beyond unsigned char would be undefined
        // behaviour.
        utf8::append(name, key.has(mod::control) && key.ch < 0x80
                               ? static_cast<char32_t>(std::toupper(static_cast<int>(key.ch)))
                               : key.ch);
    } else if (key.code == KeyCode::Esc) {
        name += "Esc";
    } else {
        name += "?";
    }
    return fmt::format(fmt::runtime(label(L::key_with_paste)), name);
}

bool handle_dashboard_key(App& app, const term::KeyEvent& key) {
    return handle_dashboard_key(app, key, std::chrono::steady_clock::now());
}

// Returns true when the run should end. The order of the checks is part of the behaviour: the
// filter line comes first, so a "k" or "q" typed into it is text and not a command, and the
// refusals for pasted keys and replays come before the switch that would act on them. `now` is
// passed in so that the destroy window and the replay clock use the same moment.
bool handle_dashboard_key(App& app, const term::KeyEvent& key,
                          std::chrono::steady_clock::time_point now) {
    // A failure message has been read once a key comes.
    app.view.status_dismissed = app.view.status_shown;
    if (edit_filter(app, key)) return false;
    const KeyBinding* b = binding_for(key);
    // A log line read whole closes with the next key; Esc and Enter do nothing else.
    if (app.view.log.opened) {
        app.view.log.opened.reset();
        if (b && (b->action == Action::Back || b->action == Action::Open)) return false;
    }
    // Any key but "x" answers a pending destroy prompt with no; Esc does nothing else.
    if (app.view.destroy_prompt && (!b || b->action != Action::Destroy)) {
        app.view.destroy_prompt.reset();
        if (b && b->action == Action::Back) return false;
    }
    // Unbound keys stop only here, so they too have dismissed a message, closed an opened log line
    // and answered a prompt.
    if (!b) return false;
    // A paste that held an end marker must not reach the keys that cannot be taken back.
    if (key.with_paste &&
        (b->action == Action::Kill || b->action == Action::Destroy || b->action == Action::Quit)) {
        post_status(app, paste_key_refusal(key));
        return false;
    }
    // While the help shows, the arrows scroll it (when it is longer than the terminal).
    if (app.view.show_help && (b->action == Action::Up || b->action == Action::Down)) {
        auto& scroll = app.view.help_scroll;
        scroll = b->action == Action::Down ? scroll + 1 : scroll > 0 ? scroll - 1 : 0;
        return false;
    }
    // A replay sends nothing anywhere: the keys that would, say so.
    if (app.replay && (b->action == Action::Kill || b->action == Action::RefreshOrders ||
                       b->action == Action::Destroy)) {
        // Strips the help table's indent, so "  k" is shown as "k". The rows of these three
        // actions must have a key text: on an empty one substr would throw std::out_of_range.
        post_status(app, fmt::format(fmt::runtime(label(L::replay_inert)),
                                     b->help_keys.substr(b->help_keys.find_first_not_of(' '))));
        return false;
    }
    switch (b->action) {
        case Action::GoOverview:
        case Action::GoMarket:
        case Action::GoArenas:
        case Action::GoLog: {
            // The four screen actions must stay consecutive in Action and in the same order as
            // kTabs, because the distance from GoOverview is used as the index.
            const auto index =
                static_cast<std::size_t>(b->action) - static_cast<std::size_t>(Action::GoOverview);
            // On the tab's own screen the digit does nothing and the back stack survives. On a
            // detail screen it leads to the tab's own screen.
            if (kTabs[index].screen != app.view.screen) go_to(app, kTabs[index].screen);
            break;
        }
        case Action::Up:
        case Action::Down:
            move_selection(app, b->action == Action::Down);
            break;
        case Action::Open:
            open_detail(app);
            break;
        case Action::Back:
            back(app);
            break;
        case Action::NextTab:
            go_to(app, screen_spec(app.view.screen).tab_next);
            break;
        case Action::PrevTab:
            go_to(app, screen_spec(app.view.screen).tab_prev);
            break;
        case Action::ZoomIn:
            zoom(app, Zoom::In);
            break;
        case Action::ZoomOut:
            zoom(app, Zoom::Out);
            break;
        case Action::ZoomAll:
            zoom(app, Zoom::All);
            break;
        case Action::Theme: {
            const auto name = next_theme();
            post_status(app, fmt::format("{}: {}", label(L::theme), name));
            break;
        }
        case Action::Language:
            toggle_language();
            post_status(app, fmt::format("{}: {}", label(L::lang), label(L::lang_name)));
            break;
        case Action::Help:
            app.view.show_help = !app.view.show_help;
            // The help opens at its top each time, wherever it was scrolled to before.
            app.view.help_scroll = 0;
            break;
        case Action::Kill:
            trigger_kill_switch(app);
            break;
        case Action::RefreshOrders:
            if (app.hub) app.hub->order_watch()->refresh();
            break;
        case Action::Destroy:
            destroy_selected_arena(app, now);
            break;
        case Action::Quit:
            app.quit_requested = true;
            break;
        case Action::Filter:
            // Text already in the filter stays, so "/" continues an earlier filter instead of
            // starting an empty one.
            if (ListRows* list = query_list(app.view)) list->query.editing = true;
            break;
        case Action::SortNext:
        case Action::SortReverse:
        case Action::SortReset:
            change_sort(app, b->action);
            break;
        case Action::Home:
            if (app.replay && screen_spec(app.view.screen).moves != Moves::Log) {
                replay_key(*app.replay, Action::ReplayStart, now);
            } else {
                page_log(app, b->action);
            }
            break;
        case Action::PageUp:
        case Action::PageDown:
        case Action::End:
            page_log(app, b->action);
            break;
        case Action::LogLevels:
            cycle_log_levels(app);
            break;
        case Action::ReplayPause:
        case Action::ReplaySlower:
        case Action::ReplayFaster:
        case Action::ReplayBack:
        case Action::ReplayForward:
        case Action::ReplayStart:
            if (app.replay) replay_key(*app.replay, b->action, now);
            break;
    }
    // Runs after the action, when the screen and its selection are final, so the watch follows
    // whatever the key has just changed.
    sync_order_watch(app);
    return app.quit_requested;
}

}  // namespace zx::tui
