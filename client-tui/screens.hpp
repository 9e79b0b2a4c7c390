#pragma once
// The dashboard's screens in one table: tab, Tab/Shift+Tab targets, what ↑/↓ move, which
// chart the zoom keys act on, what "k" cancels, whose orders it lists, and how the panels
// are laid out.
//
// Adding a screen: a value in `Screen`, a row in kScreens (screens.cpp) with its layout
// function, a row in kTabs if it has a tab of its own, and, when its panels are new, a value in
// `Panel` with a widget and its model (ui/widgets/, drawn by ui/frame.cpp).

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "client-tui/ui/labels.hpp"
#include "term/rect.hpp"

namespace zx::tui {

// The numbers are what the screens were always called (the digit keys map 1, 2, 4, 6).
enum class Screen : std::uint32_t {
    Login = 0,
    Overview = 1,
    Market = 2,
    AssetDetail = 3,
    ArenaList = 4,
    ArenaDetail = 5,
    EventLog = 6,
};

// What ↑/↓ move on a screen. AssetShown: the asset screen opens the previous/next asset of
// the market list, so it always shows what "k" acts on.
// Log: the Log screen's pager line.
enum class Moves : std::uint8_t { Nothing, Markets, Arenas, Participants, AssetShown, Log };

// The list "/" filters and "s" sorts on a screen.
enum class Query : std::uint8_t { None, Markets, Arenas, Participants };

// The asset a screen is about, as the zoom keys and the kill switch find it.
enum class Target : std::uint8_t {
    None,
    SelectedMarket,  // the row under the market selection
    DetailAsset,     // the asset opened on this screen
    SelectedArena,   // the arena under the arena selection, and its market
    DetailArena,     // the arena opened on this screen, and its market
};

enum class Panel : std::uint8_t {
    AssetList,
    AssetListCompact,
    ArenaList,
    ArenaListCompact,
    Portfolio,
    EventLog,
    FillTape,
    PriceChart,
    OrderBook,
    AssetInfo,
    Participants,
    MyOrders,
    FeedHealth,  // one line, no border
};

// One panel of a screen: where it goes and whether it follows the screen's focus.
struct Placement {
    Panel panel;
    term::Rect area;
    bool focused = true;
};

using LayoutFn = std::vector<Placement> (*)(term::Rect content);

struct ScreenSpec {
    Screen screen;
    std::uint8_t tab;  // the tab lit, 1 to 4
    Screen tab_next;
    Screen tab_prev;
    Moves moves;
    Screen opens;   // where Enter leads from the selected row; Login: nowhere
    Target focus;   // what the focused panels show
    Target zoom;    // whose chart "+", "-" and "a" act on
    Target kill;    // what "k" cancels
    Target orders;  // whose resting orders the screen lists (and keeps read)
    bool destroy;   // "x" destroys the selected arena
    Query query;    // the list "/" filters and "s" sorts
    LayoutFn layout;
};

// The row of a dashboard screen; the login screen has none and reads as the overview.
const ScreenSpec& screen_spec(Screen s);
// Every dashboard screen's row, in the table's order (what sweeps over all screens walk).
std::span<const ScreenSpec> dashboard_screens();

// The tabs of the top bar, in order: the screen each leads to (its digit key, "1" to "4", and
// a click on it) and its label. A screen's row in kScreens says which tab it lights.
struct Tab {
    Screen screen;
    L label;
};
inline constexpr std::array<Tab, 4> kTabs = {
    Tab{Screen::Overview, L::tab_overview}, Tab{Screen::Market, L::tab_market},
    Tab{Screen::ArenaList, L::tab_arena}, Tab{Screen::EventLog, L::tab_log}};

}  // namespace zx::tui
