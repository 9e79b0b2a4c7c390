/*
 * Loops over recv(2) until the buffer is full, treating a receive timeout as a result and not a
 * failure.
 */
#include "client-api/net/stream_read.hpp"

#include <sys/socket.h>

#include <cerrno>

namespace zx::net {

Result<ExactRead> recv_exact_or_idle(const Socket& s, std::span<std::byte> data) {
    ExactRead r;
    while (r.got < data.size()) {
        const ssize_t n = ::recv(s.fd(), data.data() + r.got, data.size() - r.got, 0);
        if (n > 0) {
            r.got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) return fail("end of stream");
        const int err = errno;
        if (err == EINTR) continue;
        // The first `got` bytes of data are filled; a caller that resumes must pass the rest, as
        // each call counts from zero.
        if (err == EAGAIN || err == EWOULDBLOCK) return r;
        if (err == ESHUTDOWN || err == ENOTCONN || err == EPIPE) return fail("end of stream");
        return fail(system_error_text(err));
    }
    r.complete = true;
    return r;
}

}  // namespace zx::net
