#include "client-tui/ui/frame.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/data/selection.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/login/login_screen.hpp"
#include "client-tui/ui/panel.hpp"
#include "client-tui/ui/panel_focus.hpp"
#include "client-tui/ui/theme.hpp"
#include "client-tui/ui/widgets/arena_list.hpp"
#include "client-tui/ui/widgets/asset_info.hpp"
#include "client-tui/ui/widgets/asset_list.hpp"
#include "client-tui/ui/widgets/event_log.hpp"
#include "client-tui/ui/widgets/fill_tape.hpp"
#include "client-tui/ui/widgets/order_book.hpp"
#include "client-tui/ui/widgets/participants.hpp"
#include "client-tui/ui/widgets/portfolio.hpp"
#include "client-tui/ui/widgets/price_chart.hpp"
#include "term/layout.hpp"
#include "term/widgets/block.hpp"
#include "term/widgets/clear.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {
namespace {

using term::Fill;
using term::Length;
using term::Min;
using term::Percentage;

int lit_tab(std::uint32_t screen) {
    switch (screen) {
        case kOverview:
            return 1;
        case kMarket:
        case kAssetDetail:
            return 2;
        case kArenaList:
        case kArenaDetail:
            return 3;
        case kEventLog:
            return 4;
        default:
            return 0;
    }
}

void draw_tabs(term::Buffer& buf, term::Rect area, const App& app,
               const std::optional<std::string>& status) {
    const Palette p = palette();
    const std::pair<int, L> tabs[] = {
        {1, L::tab_overview}, {2, L::tab_market}, {3, L::tab_arena}, {4, L::tab_log}};
    const int lit = lit_tab(app.screen);
    std::vector<term::Span> spans;
    for (const auto& [digit, key] : tabs) {
        if (!spans.empty()) spans.emplace_back(" ");
        const term::Style style =
            digit == lit ? bold_style(p.accent).with_mod(term::mod::reversed) : fg_style(p.muted);
        spans.emplace_back(fmt::format(" {}:{} ", digit, label(key)), style);
    }
    // Outcomes such as the kill switch's count must be seen: the transient
    // status message sits right after the tabs.
    if (status) {
        spans.emplace_back("  ");
        spans.emplace_back(*status, bold_style(p.info));
    }
    term::Line line(std::move(spans), fg_style(p.fg).with_bg(p.bg));
    buf.set_line(area.x, area.y, line, area.width);
}

void draw_status_area(term::Buffer& buf, term::Rect area, const App& app, bool connected) {
    const Palette p = palette();
    std::vector<term::Span> spans{
        {fmt::format(" {} ", app.status_label), fg_style(p.info)},
        {connected ? "● " : "○ ", fg_style(connected ? p.green : p.red)},
        {fmt::format("[L]{}:{} ", label(L::lang), label(L::lang_name)), fg_style(p.muted)},
        {fmt::format("[T]{}:{} ", label(L::theme), theme_name(theme_index())), fg_style(p.muted)},
        {fmt::format("[H]{} ", label(L::help)), fg_style(p.muted)},
        {fmt::format("[Q]{} ", label(L::quit)), fg_style(p.muted)},
    };
    term::Paragraph para;
    para.text = {term::Line(std::move(spans)).aligned(term::Alignment::Right)};
    para.render(area, buf);
}

// Everything the screens need from the shared state, read under one short lock.
struct FrameLookups {
    bool connected = false;
    std::optional<std::string> status;
    std::optional<std::uint64_t> selected_market;
    std::optional<std::uint64_t> selected_arena;        // screen 4
    std::optional<std::uint64_t> selected_arena_asset;  // screen 4
    std::optional<std::uint64_t> open_arena_asset;      // screen 5
    std::optional<std::uint64_t> participant_key;       // screen 5
};

FrameLookups lookup(const App& app, const DashboardState& state) {
    FrameLookups out;
    const auto lock = state.read_lock();
    const DashboardData& d = state.data();
    out.connected = d.market_connected;
    if (d.status) out.status = d.status->text;
    if (app.screen == kMarket) {
        const auto order = market_list_order(d);
        if (app.market_selected < order.size()) out.selected_market = order[app.market_selected];
    }
    if (app.screen == kArenaList && app.arena_selected < d.arenas.size()) {
        out.selected_arena = d.arenas[app.arena_selected].arena_id;
        out.selected_arena_asset = d.arenas[app.arena_selected].market_asset_id;
    }
    if (app.screen == kArenaDetail) {
        if (const ArenaRow* a = find_arena(d, app.detail_id)) {
            out.open_arena_asset = a->market_asset_id;
        }
        // Participant rows of an arena, in key order: the same order the panel lists.
        std::uint32_t index = 0;
        for (auto it = d.participants.lower_bound({app.detail_id, 0});
             it != d.participants.end() && it->first.first == app.detail_id; ++it, ++index) {
            if (index == app.participant_selected) {
                out.participant_key = it->first.second;
                break;
            }
        }
    }
    return out;
}

void draw_screen(term::Buffer& buf, term::Rect area, const App& app, DashboardState& state,
                 const FrameLookups& f) {
    switch (app.screen) {
        case kOverview: {
            const auto r = term::rows(area, {Percentage(50), Percentage(50)});
            const auto top = term::columns(r[0], {Percentage(50), Percentage(50)});
            const auto bottom = term::columns(r[1], {Percentage(50), Percentage(50)});
            const PanelFocus none;
            draw_asset_list(buf, top[0], state, none, true);
            draw_arena_list(buf, top[1], state, none, true);
            draw_portfolio(buf, bottom[0], state, none);
            draw_event_log(buf, bottom[1], state);
            break;
        }
        case kMarket: {
            const auto r = term::rows(area, {Percentage(50), Percentage(50)});
            const auto bottom = term::columns(r[1], {Percentage(50), Percentage(50)});
            PanelFocus focus;
            focus.asset_id = f.selected_market;
            draw_asset_list(buf, r[0], state, focus, false);
            draw_portfolio(buf, bottom[0], state, PanelFocus{});
            draw_fill_tape(buf, bottom[1], state, PanelFocus{});
            break;
        }
        case kAssetDetail: {
            const auto r = term::rows(area, {Percentage(60), Percentage(40)});
            const auto top = term::columns(r[0], {Percentage(65), Percentage(35)});
            const auto bottom =
                term::columns(r[1], {Percentage(30), Percentage(40), Percentage(30)});
            PanelFocus focus;
            focus.asset_id = app.detail_id;
            draw_price_chart(buf, top[0], state, focus);
            draw_order_book(buf, top[1], state, true, app.detail_id);
            draw_asset_info(buf, bottom[0], state, focus);
            draw_portfolio(buf, bottom[1], state, focus);
            draw_fill_tape(buf, bottom[2], state, focus);
            break;
        }
        case kArenaList: {
            const auto r = term::rows(area, {Percentage(50), Percentage(50)});
            const auto top = term::columns(r[0], {Percentage(45), Percentage(55)});
            PanelFocus focus;
            focus.arena_id = f.selected_arena;
            focus.asset_id = f.selected_arena_asset;
            draw_arena_list(buf, top[0], state, focus, false);
            draw_price_chart(buf, top[1], state, focus);
            draw_participants(buf, r[1], state, focus);
            break;
        }
        case kArenaDetail: {
            const auto r = term::rows(area, {Percentage(70), Percentage(30)});
            const auto top = term::columns(r[0], {Percentage(60), Percentage(40)});
            PanelFocus focus;
            focus.arena_id = app.detail_id;
            focus.asset_id = f.open_arena_asset;
            focus.participant_key = f.participant_key;
            draw_price_chart(buf, top[0], state, focus);
            draw_order_book(buf, top[1], state, f.open_arena_asset.has_value(),
                            f.open_arena_asset.value_or(0));
            draw_participants(buf, r[1], state, focus);
            break;
        }
        case kEventLog:
            draw_event_log(buf, area, state);
            break;
        default:
            break;
    }
}

term::Line help_section(L key) {
    return term::Line(fmt::format("  {}", label(key)), bold_style(palette().warn));
}

term::Line help_row(std::string_view keys, std::string_view action) {
    const Palette p = palette();
    return term::Line(std::vector<term::Span>{{term::pad_right(keys, 14), bold_style(p.info)},
                                              {std::string(action), fg_style(p.fg)}});
}

}  // namespace

term::Rect help_popup_area(term::Rect area) {
    const std::uint16_t w = std::min<std::uint16_t>(area.width >= 4 ? area.width - 4 : 0, 60);
    const std::uint16_t h = std::min<std::uint16_t>(area.height >= 4 ? area.height - 4 : 0, 28);
    const auto v = term::rows(area, {Length((area.height - h) / 2), Length(h), Min(0)});
    const auto c = term::columns(v[1], {Length((area.width - w) / 2), Length(w), Min(0)});
    return c[1];
}

void draw_help(term::Buffer& buf, term::Rect area) {
    const Palette p = palette();
    const term::Rect popup = help_popup_area(area);
    term::Clear{}.render(popup, buf);

    term::Block block;
    block.borders = true;
    block.border_set = term::borders::double_line;
    block.style = fg_style(p.fg).with_bg(p.bg);
    block.title = term::Line(fmt::format(" ⌨ {} ", label(L::help_title)), bold_style(p.accent));

    const term::Style dark_grey = fg_style(term::Color::named(term::Named::DarkGray));
    term::Paragraph body;
    body.text = {
        help_section(L::help_navigation),
        help_row("  1", label(L::help_overview)),
        help_row("  2", label(L::help_assets_screen)),
        help_row("  3", label(L::help_arenas_screen)),
        help_row("  4", label(L::help_event_log)),
        // "k" is the kill switch, so it is never advertised as a movement key.
        help_row("  ↑/↓", label(L::help_select)),
        help_row("  Enter", label(L::help_open)),
        help_row("  Esc", label(L::help_back)),
        term::Line(""),
        help_section(L::help_charts),
        help_row("  +/-", label(L::help_zoom)),
        help_row("  a", label(L::help_zoom_all)),
        term::Line(""),
        help_section(L::help_display),
        help_row("  t/T", label(L::help_cycle_theme)),
        help_row("  l/L", label(L::help_cycle_language)),
        help_row("  ?", label(L::help_toggle)),
        term::Line(""),
        help_section(L::help_system),
        help_row("  k", label(L::help_kill)),
        help_row("  x", label(L::help_destroy)),
        help_row("  Ctrl+C/Q", label(L::quit)),
        term::Line(""),
        term::Line(std::vector<term::Span>{
            {fmt::format("  {}", label(L::help_press)), dark_grey},
            {"Esc", bold_style(p.info)},
            {std::string(label(L::help_or)), dark_grey},
            {"?", bold_style(p.info)},
            {std::string(label(L::help_to_close)), dark_grey},
        }),
    };
    block.render(popup, buf);
    body.render(block.inner(popup), buf);
}

void draw_frame(term::Buffer& buf, App& app) {
    const term::Rect area = buf.area();
    if (app.screen == kLogin) {
        draw_login(buf, area, app);
        return;
    }
    if (!app.hub) return;
    DashboardState& state = *app.hub;
    const Palette p = palette();

    term::Block background;
    background.style = fg_style(p.fg).with_bg(p.bg);
    background.render(area, buf);

    const auto main = term::rows(area, {Length(1), Min(5)});
    const auto top = term::columns(main[0], {Min(30), Length(55)});
    const FrameLookups f = lookup(app, state);
    draw_tabs(buf, top[0], app, f.status);
    draw_status_area(buf, top[1], app, f.connected);
    draw_screen(buf, main[1], app, state, f);
    if (app.show_help) draw_help(buf, area);
}

}  // namespace zx::tui
