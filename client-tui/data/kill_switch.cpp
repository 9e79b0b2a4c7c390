#include "client-tui/data/kill_switch.hpp"

#include "client-api/log/logger.hpp"
#include "client-tui/data/selection.hpp"

namespace zx::tui {

std::optional<std::uint64_t> kill_switch_target(const App& app, const DashboardData& data) {
    return resolve(screen_spec(app.view.screen).kill, app.view, data).asset;
}

bool trigger_kill_switch(App& app) {
    if (!app.hub) return false;
    std::optional<std::uint64_t> target;
    {
        const auto lock = app.hub->read_lock();
        target = kill_switch_target(app, app.hub->data());
    }
    if (!target) return false;
    // A full queue or a stopped handler loses the request; the user sees no
    // outcome and can press again.
    if (app.kill_tx) (void)app.kill_tx->try_send(CancelRequest{*target});
    log::warn("zentrivox_tui::app", "Kill switch triggered for asset {}", *target);
    return true;
}

}  // namespace zx::tui
