#pragma once
// The stop signal of the worker threads: a message or the sender's disappearance.

#include <variant>

#include "common/channel.hpp"

namespace zx::tui {

inline bool stop_signalled(chan::Receiver<std::monostate>& stop) {
    auto [msg, err] = stop.try_recv();
    return msg.has_value() || err == chan::RecvError::Disconnected;
}

}  // namespace zx::tui
