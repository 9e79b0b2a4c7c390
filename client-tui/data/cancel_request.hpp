#pragma once
// What the kill-switch key asks of the cancel handler.

#include <cstdint>

namespace zx::tui {

struct CancelRequest {
    std::uint64_t asset_id = 0;
    // The key press's number in this run (1, 2, …; 0: not counted): the outcome carries it
    // back, so the screen knows which cancellations are still running.
    std::uint64_t seq = 0;
};

}  // namespace zx::tui
