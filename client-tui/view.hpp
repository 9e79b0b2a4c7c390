#pragma once
// Where the user is on the dashboard and what they have selected: the main thread's own state.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client-tui/chart_zoom.hpp"
#include "client-tui/list_query.hpp"
#include "client-tui/screens.hpp"

namespace zx::tui {

// A destroy that waits for its second "x".
struct DestroyPrompt {
    std::uint64_t arena_id = 0;
    std::string name;
    std::chrono::steady_clock::time_point until;
};

// A list's highlighted item, held by its id so that rows coming or going never move the
// highlight, or what "k", Enter and "x" act on, to another item. Until the user or the first
// frame picks one, the list's first row is taken; an item that leaves the list leaves nothing
// highlighted until the user moves again.
struct ListSelection {
    std::optional<std::uint64_t> id;
    bool settled = false;  // picked once: a missing id now means the item left

    void choose(std::uint64_t item) {
        id = item;
        settled = true;
    }
    void reset() { *this = {}; }
};

// A kill switch asked for and not yet answered: the screen says it is running.
struct RunningKill {
    std::uint64_t seq = 0;
    std::uint64_t asset_id = 0;
};

// The Log screen reads like a pager, oldest line at the top. A line is named by its number
// since login, so lines that arrive or fall off the start do not move what is read.
struct LogView {
    std::optional<std::uint64_t> cursor;  // the line read; none: the newest, following new ones
    LogLevel min_level = LogLevel::Info;  // "e": all, warn and up, errors
    std::optional<std::uint64_t> opened;  // the line shown whole in a popup
    std::size_t page = 10;                // rows the pager showed last: what PgUp/PgDn move
};

// What a click can reach, as the last frame drew it (screen cells): the tab row, and the rows
// of the list ↑/↓ move, each with its item's id (a line number for the log).
struct ClickMap {
    struct Rows {
        term::Rect area;  // one screen row per id, from the top
        Moves moves = Moves::Nothing;
        std::vector<std::uint64_t> ids;
    };
    std::vector<Rows> lists;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> tabs;  // columns of tabs 1 to 4, row 0
};

// A press of the left button, to tell a double click.
struct LastClick {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::chrono::steady_clock::time_point at;
};

struct DashboardView {
    Screen screen = Screen::Login;
    std::uint64_t detail_id = 0;  // the asset on the asset screen, the arena on the arena screen
    std::vector<std::pair<Screen, std::uint64_t>> nav_stack;
    ListSelection market;       // an asset id
    ListSelection arena;        // an arena id
    ListSelection participant;  // a user id, in the open arena
    // Each list's filter and sort, and the rows they leave (see list_query.hpp).
    ListRows markets;
    MarketTable market_table;  // what `markets` is worked out from
    ListRows arenas;
    ListRows participants;  // of the arena the participants panel shows
    LogView log;
    ClickMap clicks;
    std::optional<LastClick> last_click;
    bool show_help = false;
    std::size_t help_scroll = 0;  // lines the help overlay is scrolled down
    std::optional<DestroyPrompt> destroy_prompt;

    // Kill switches in the order asked; each leaves once its outcome is in the dashboard state.
    std::deque<RunningKill> kills_running;
    std::uint64_t last_kill_seq = 0;
    // A failure message stays until the next key: the message shown when that key came.
    std::uint64_t status_shown = 0;
    std::uint64_t status_dismissed = 0;
    ChartZoom chart_zoom;
};

}  // namespace zx::tui
