#pragma once
// Exact reads on a socket whose kernel receive timeout marks an idle peer: the caller learns
// whether the peer went quiet (and how far the read got) rather than getting a plain error.

#include <cstddef>
#include <span>

#include "client-api/net/tcp.hpp"
#include "common/error.hpp"

namespace zx::net {

struct ExactRead {
    bool complete = false;  // false: a receive timed out after `got` bytes
    std::size_t got = 0;
};

// Receives until `data` is full or one receive call times out (the socket's SO_RCVTIMEO).
// End of stream, including a socket shut down locally, is the error "end of stream"; other
// failures carry the system's text.
Result<ExactRead> recv_exact_or_idle(const Socket& s, std::span<std::byte> data);

}  // namespace zx::net
