#pragma once
// The one send call of every writer: whatever one non-blocking send(2) takes, never raising
// SIGPIPE; 0 when the socket's buffer is full and the writer must wait for room.

#include <cstddef>
#include <span>

#include "common/error.hpp"

namespace zx::net {

// An interrupted call is repeated; a failure carries the system's text.
Result<std::size_t> send_some(int fd, std::span<const std::byte> from);

}  // namespace zx::net
