/*
 * Splits a screen's content rectangle into panel areas and ties each layout to its screen through
 * one constant table. A caller looks up a screen's row with `screen_spec` and calls its `layout`
 * with the current rectangle. The layout functions cut that rectangle into rows, then columns, and
 * return the panels with their areas. They keep no state, so a resized terminal only needs another
 * call.
 */
#include "client-tui/screens.hpp"

#include "term/layout.hpp"

namespace zx::tui {
namespace {

using term::Percentage;

// `Placement::focused` defaults to true, so each panel here must pass false: this screen's focus
// is `Target::None` and there is nothing to follow.
std::vector<Placement> overview_layout(term::Rect whole) {
    const auto line = term::rows(whole, {term::Min(4), term::Length(1)});
    const term::Rect a = line[0];
    const auto r = term::rows(a, {Percentage(50), Percentage(50)});
    const auto top = term::columns(r[0], {Percentage(50), Percentage(50)});
    const auto bottom = term::columns(r[1], {Percentage(50), Percentage(50)});
    return {{Panel::AssetListCompact, top[0], false},
            {Panel::ArenaListCompact, top[1], false},
            {Panel::Portfolio, bottom[0], false},
            {Panel::EventLog, bottom[1], false},
            {Panel::FeedHealth, line[1], false}};
}

// The asset list omits the third initializer and so follows the focus, here the selected market.
// The portfolio and the fill tape pass false and stay independent of it.
std::vector<Placement> market_layout(term::Rect a) {
    const auto r = term::rows(a, {Percentage(50), Percentage(50)});
    const auto bottom = term::columns(r[1], {Percentage(50), Percentage(50)});
    return {{Panel::AssetList, r[0]},
            {Panel::Portfolio, bottom[0], false},
            {Panel::FillTape, bottom[1], false}};
}

// Below this width the asset screen stacks the user's orders over the fill tape, so both
// show at every size.
constexpr std::uint16_t kAssetTapeWidth = 120;

// Both branches place the same six panels and share the upper band; only the lower band depends on
// the width. At 119 cells it has three columns with the last one stacked, at 120 it has four. The
// portfolio's 40% is 32 cells on an 80-cell terminal, and its 31% is about 37 at 120.
std::vector<Placement> asset_detail_layout(term::Rect a) {
    const auto r = term::rows(a, {Percentage(60), Percentage(40)});
    const auto top = term::columns(r[0], {Percentage(65), Percentage(35)});
    if (a.width < kAssetTapeWidth) {
        // The position's columns need about 30 cells: the portfolio's share comes first.
        const auto bottom = term::columns(r[1], {Percentage(26), Percentage(40), Percentage(34)});
        const auto stack = term::rows(bottom[2], {Percentage(55), Percentage(45)});
        return {{Panel::PriceChart, top[0]},   {Panel::OrderBook, top[1]},
                {Panel::AssetInfo, bottom[0]}, {Panel::Portfolio, bottom[1]},
                {Panel::MyOrders, stack[0]},   {Panel::FillTape, stack[1]}};
    }
    const auto bottom =
        term::columns(r[1], {Percentage(23), Percentage(31), Percentage(24), Percentage(22)});
    return {{Panel::PriceChart, top[0]},   {Panel::OrderBook, top[1]},
            {Panel::AssetInfo, bottom[0]}, {Panel::Portfolio, bottom[1]},
            {Panel::MyOrders, bottom[2]},  {Panel::FillTape, bottom[3]}};
}

// All three panels keep the default focus, so the chart and the participants follow the arena
// under the selection.
std::vector<Placement> arena_list_layout(term::Rect a) {
    const auto r = term::rows(a, {Percentage(50), Percentage(50)});
    const auto top = term::columns(r[0], {Percentage(45), Percentage(55)});
    return {{Panel::ArenaList, top[0]}, {Panel::PriceChart, top[1]}, {Panel::Participants, r[1]}};
}

std::vector<Placement> arena_detail_layout(term::Rect a) {
    const auto r = term::rows(a, {Percentage(65), Percentage(35)});
    const auto top = term::columns(r[0], {Percentage(60), Percentage(40)});
    const auto bottom = term::columns(r[1], {Percentage(62), Percentage(38)});
    return {{Panel::PriceChart, top[0]},
            {Panel::OrderBook, top[1]},
            {Panel::Participants, bottom[0]},
            {Panel::MyOrders, bottom[1]}};
}

std::vector<Placement> event_log_layout(term::Rect a) {
    const auto line = term::rows(a, {term::Min(3), term::Length(1)});
    return {{Panel::EventLog, line[0], false}, {Panel::FeedHealth, line[1], false}};
}

using enum Screen;

// Rows are filled by position. The neighbouring `Screen` fields and the four `Target` fields share
// a type, so swapped values would still compile. Overview must stay first, because `screen_spec`
// falls back to that row. A detail screen repeats the tab and the Tab/Shift+Tab targets of its
// list: AssetDetail goes to ArenaList and Overview just as Market does.
constexpr ScreenSpec kScreens[] = {
    // screen, tab, Tab, Shift+Tab, ↑/↓ move, Enter opens,
    // focus, zoom, kill, orders, destroy, query, layout
    {Overview, 1, Market, EventLog, Moves::Nothing, Login,  //
     Target::None, Target::None, Target::None, Target::None, false, Query::Markets,
     overview_layout},
    {Market, 2, ArenaList, Overview, Moves::Markets, AssetDetail,  //
     Target::SelectedMarket, Target::None, Target::SelectedMarket, Target::None, false,
     Query::Markets, market_layout},
    {AssetDetail, 2, ArenaList, Overview, Moves::AssetShown, Login,  //
     Target::DetailAsset, Target::DetailAsset, Target::DetailAsset, Target::DetailAsset, false,
     Query::None, asset_detail_layout},
    {ArenaList, 3, EventLog, Market, Moves::Arenas, ArenaDetail,  //
     Target::SelectedArena, Target::None, Target::None, Target::None, true, Query::Arenas,
     arena_list_layout},
    {ArenaDetail, 3, EventLog, Market, Moves::Participants, Login,  //
     Target::DetailArena, Target::DetailArena, Target::DetailArena, Target::DetailArena, false,
     Query::Participants, arena_detail_layout},
    {EventLog, 4, Overview, ArenaList, Moves::Log, Login,  //
     Target::None, Target::None, Target::None, Target::None, false, Query::None, event_log_layout},
};

}  // namespace

const ScreenSpec& screen_spec(Screen s) {
    for (const ScreenSpec& spec : kScreens) {
        if (spec.screen == s) return spec;
    }
    // Reached for `Screen::Login`, and for any new `Screen` value that was not given a row.
    return kScreens[0];
}

// The span and the references from `screen_spec` point into a static table, so they stay valid for
// the whole run.
std::span<const ScreenSpec> dashboard_screens() {
    return kScreens;
}

}  // namespace zx::tui
