#pragma once
// State shared by the relay receiver and the market thread that owns it.

#include <atomic>

namespace zx::api {

struct MarketStore {
    // True exactly while the relay connection is streaming.
    std::atomic<bool> connected{false};
};

}  // namespace zx::api
