/*
 * Turns the kill key into a cancel request for the asset the current screen points at, and notes
 * the request in the view so it can be drawn as running. Selections are settled and the target is
 * read under one read lock on the hub; sending and reporting happen after it is released.
 */
#include "client-tui/kill_switch.hpp"

#include <fmt/format.h>

#include "client-api/log/logger.hpp"
#include "client-tui/selection.hpp"
#include "client-tui/ui/labels.hpp"

namespace zx::tui {

std::optional<std::uint64_t> kill_switch_target(const App& app, const DashboardData& data) {
    return resolve(screen_spec(app.view.screen).kill, app.view, data).asset;
}

bool trigger_kill_switch(App& app) {
    if (!app.hub || screen_spec(app.view.screen).kill == Target::None) return false;
    std::optional<std::uint64_t> target;
    std::string symbol;
    {
        const auto lock = app.hub->read_lock();
        settle_selections(app.view, app.hub->data(), app.hub->generation());
        target = kill_switch_target(app, app.hub->data());
        if (target) symbol = asset_symbol(app.hub->data(), *target);
    }
    if (!target) {
        // The highlighted asset left the list: "k" acts on nothing rather than on a neighbour.
        app.hub->send(ev::Status{std::string(label(L::kill_no_target)), Tone::Error});
        return false;
    }
    const std::uint64_t seq = ++app.view.last_kill_seq;
    const auto refused = app.kill_tx ? app.kill_tx->try_send(CancelRequest{*target, seq})
                                     : std::optional(chan::SendError::Disconnected);
    log::warn("zentrivox_tui::app", "Kill switch triggered for asset {}", *target);
    if (!refused) {
        // Only an accepted request is listed as running; a refused one still uses up its sequence
        // number, so numbers may skip.
        app.view.kills_running.push_back(RunningKill{seq, *target});
        return true;
    }
    const L why = *refused == chan::SendError::Full ? L::kill_queue_full : L::kill_unavailable;
    const std::string text = fmt::format(fmt::runtime(label(why)), symbol);
    log::warn("zentrivox_tui::app", "{}", text);
    app.hub->send(ev::Status{text, Tone::Error});
    // The key had a target here, so it counts as handled even when the request was refused.
    return true;
}

}  // namespace zx::tui
