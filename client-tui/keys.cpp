#include "client-tui/keys.hpp"

#include <fmt/format.h>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/data/kill_switch.hpp"
#include "client-tui/data/selection.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/theme.hpp"

namespace zx::tui {
namespace {

using term::KeyCode;

enum class Zoom { In, Out, All };

// The chart key of the current screen: (asset, arena), or none.
std::optional<std::pair<std::uint64_t, std::uint64_t>> chart_key(const App& app) {
    if (app.screen == kAssetDetail) return std::pair{app.detail_id, std::uint64_t{0}};
    if (app.screen == kArenaDetail && app.hub) {
        const auto lock = app.hub->read_lock();
        if (const ArenaRow* a = find_arena(app.hub->data(), app.detail_id)) {
            return std::pair{a->market_asset_id, app.detail_id};
        }
    }
    return std::nullopt;
}

void zoom(App& app, Zoom z) {
    if (!app.hub) return;
    const auto key = chart_key(app);
    if (!key) return;
    const auto lock = app.hub->history_lock();
    auto& histories = app.hub->price_histories();
    const auto it = histories.find(*key);
    if (it == histories.end()) return;
    std::uint8_t& level = it->second.zoom;
    switch (z) {
        case Zoom::In:
            level = level < kMaxZoom ? level + 1 : kMaxZoom;
            break;
        case Zoom::Out:
            level = level > 0 ? level - 1 : 0;
            break;
        case Zoom::All:
            level = 0;
            break;
    }
}

void post_status(App& app, std::string text) {
    if (app.hub) app.hub->send(ev::Status{std::move(text)});
}

std::size_t market_count(const App& app) {
    const auto lock = app.hub->read_lock();
    return market_list_order(app.hub->data()).size();
}

std::size_t arena_count(const App& app) {
    const auto lock = app.hub->read_lock();
    return app.hub->data().arenas.size();
}

void go_to(App& app, std::uint32_t screen) {
    app.nav_stack.clear();
    app.screen = screen;
}

void open_detail(App& app) {
    if (!app.hub) return;
    if (app.screen == kMarket) {
        std::optional<std::uint64_t> id;
        {
            const auto lock = app.hub->read_lock();
            const auto order = market_list_order(app.hub->data());
            if (app.market_selected < order.size()) id = order[app.market_selected];
        }
        if (!id) return;
        app.nav_stack.emplace_back(app.screen, app.detail_id);
        app.screen = kAssetDetail;
        app.detail_id = *id;
    } else if (app.screen == kArenaList) {
        std::optional<std::uint64_t> id;
        {
            const auto lock = app.hub->read_lock();
            const auto& arenas = app.hub->data().arenas;
            if (app.arena_selected < arenas.size()) id = arenas[app.arena_selected].arena_id;
        }
        if (!id) return;
        app.nav_stack.emplace_back(app.screen, app.detail_id);
        app.screen = kArenaDetail;
        app.detail_id = *id;
        app.participant_selected = 0;
    }
}

void move_selection(App& app, bool down) {
    if (!app.hub) return;
    const bool markets = app.screen == kMarket || app.screen == kAssetDetail;
    const bool arenas = app.screen == kArenaList || app.screen == kArenaDetail;
    if (!markets && !arenas) return;
    std::uint32_t& sel = markets ? app.market_selected : app.arena_selected;
    if (!down) {
        if (sel > 0) --sel;
        return;
    }
    const std::size_t len = markets ? market_count(app) : arena_count(app);
    if (len > 0 && sel < len - 1) ++sel;
}

void destroy_selected_arena(App& app) {
    if (!app.hub || app.screen != kArenaList) return;
    std::optional<std::uint64_t> id;
    {
        const auto lock = app.hub->read_lock();
        const auto& arenas = app.hub->data().arenas;
        if (app.arena_selected < arenas.size()) id = arenas[app.arena_selected].arena_id;
    }
    if (id && app.arena_tx) (void)app.arena_tx->try_send(*id);
}

void back(App& app) {
    if (app.show_help) {
        app.show_help = false;
        return;
    }
    if (app.nav_stack.empty()) {
        app.screen = kOverview;
        app.detail_id = 0;
        return;
    }
    const auto [screen, id] = app.nav_stack.back();
    app.nav_stack.pop_back();
    app.screen = screen;
    app.detail_id = id;
}

}  // namespace

bool handle_dashboard_key(App& app, const term::KeyEvent& key) {
    const bool plain_char =
        key.code == KeyCode::Char && !key.has(term::keymod::control) && !key.has(term::keymod::alt);
    if (plain_char) {
        switch (key.ch) {
            case U'+':
            case U'=':
                zoom(app, Zoom::In);
                return app.quit_requested;
            case U'-':
                zoom(app, Zoom::Out);
                return app.quit_requested;
            case U'a':
                zoom(app, Zoom::All);
                return app.quit_requested;
            case U'l':
            case U'L':
                toggle_language();
                post_status(app, fmt::format("{}: {}", label(L::lang), label(L::lang_name)));
                return app.quit_requested;
            case U't':
            case U'T': {
                const auto name = next_theme();
                post_status(app, fmt::format("{}: {}", label(L::theme), name));
                return app.quit_requested;
            }
            default:
                break;
        }
    }

    switch (key.code) {
        case KeyCode::Enter:
            open_detail(app);
            return false;
        case KeyCode::Up:
            move_selection(app, false);
            return false;
        case KeyCode::Down:
            move_selection(app, true);
            return false;
        case KeyCode::Tab:
            if (key.has(term::keymod::shift)) {
                go_to(app, kTabPrev[app.screen]);
            } else {
                go_to(app, kTabNext[app.screen]);
            }
            return false;
        case KeyCode::BackTab:
            go_to(app, kTabPrev[app.screen]);
            return false;
        case KeyCode::Esc:
            back(app);
            return false;
        default:
            break;
    }
    if (!plain_char) return false;
    switch (key.ch) {
        case U'1':
        case U'2':
        case U'3':
        case U'4': {
            static constexpr std::uint32_t kDigitScreen[4] = {kOverview, kMarket, kArenaList,
                                                              kEventLog};
            const std::uint32_t target = kDigitScreen[key.ch - U'1'];
            if (target != app.screen) go_to(app, target);
            return false;
        }
        case U'?':
        case U'h':
        case U'H':
            app.show_help = !app.show_help;
            return false;
        case U'q':
        case U'Q':
            app.quit_requested = true;
            return false;
        case U'k':
        case U'K':
            trigger_kill_switch(app);
            return false;
        case U'x':
        case U'X':
            destroy_selected_arena(app);
            return false;
        default:
            return false;
    }
}

}  // namespace zx::tui
