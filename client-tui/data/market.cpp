#include "client-tui/data/market.hpp"

#include <thread>

#include "client-tui/data/stop.hpp"

namespace zx::tui {

void run_market_thread(chan::Receiver<std::monostate> stop, std::string relay_endpoint,
                       std::shared_ptr<DashboardState> state) {
    (void)relay_endpoint;
    (void)state;
    while (!stop_signalled(stop))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace zx::tui
