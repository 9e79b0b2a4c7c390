#include "client-tui/data/arena.hpp"

#include <thread>

#include "client-tui/data/stop.hpp"

namespace zx::tui {

void run_arena_thread(ArenaThreadArgs args) {
    while (!stop_signalled(args.stop))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace zx::tui
