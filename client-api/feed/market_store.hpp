#pragma once
// State shared by the relay receiver and the market thread that owns it.

#include <atomic>
#include <memory>

#include "common/frame_hold.hpp"
#include "common/wakeup.hpp"

namespace zx::api {

struct MarketStore {
    // True exactly while the relay connection is streaming.
    std::atomic<bool> connected{false};
    // Raised when records were queued or `connected` changed: the market thread sleeps on it.
    Wakeup changed;
    // When the screen next looks at the records (none: read as they come).
    std::shared_ptr<const FrameHold> frame_hold;

    void set_connected(bool up) {
        if (connected.exchange(up, std::memory_order_acq_rel) != up) changed.notify();
    }
};

}  // namespace zx::api
