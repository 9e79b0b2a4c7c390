#include "client-tui/data/observer.hpp"

#include <thread>

#include "client-tui/data/stop.hpp"

namespace zx::tui {

void run_observer_thread(chan::Receiver<std::monostate> stop, api::RuntimeSession session,
                         std::shared_ptr<DashboardState> state) {
    (void)session;
    (void)state;
    while (!stop_signalled(stop))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace zx::tui
