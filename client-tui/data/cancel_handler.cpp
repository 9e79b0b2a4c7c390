#include "client-tui/data/cancel_handler.hpp"

#include <thread>

#include "client-tui/data/stop.hpp"

namespace zx::tui {

void run_cancel_handler(chan::Receiver<std::monostate> stop, chan::Receiver<CancelRequest> requests,
                        api::RuntimeSession session, chan::Sender<DataEvent> events) {
    (void)requests;
    (void)session;
    (void)events;
    while (!stop_signalled(stop))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace zx::tui
