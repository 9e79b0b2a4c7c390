/*
 * Makes one non-blocking send(2) whatever the socket's own mode, and leaves looping and waiting to
 * the caller.
 */
#include "client-api/net/send_some.hpp"

#include <sys/socket.h>

#include <cerrno>

#include "client-api/net/tcp.hpp"

namespace zx::net {

Result<std::size_t> send_some(int fd, std::span<const std::byte> from) {
    if (from.empty()) return 0;
    for (;;) {
        const ssize_t n = ::send(fd, from.data(), from.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) return static_cast<std::size_t>(n);
        // Returning 0 here would look like a full buffer and make the caller wait.
        if (n == 0) return fail("the connection took no bytes");
        const int err = errno;
        if (err == EINTR) continue;
        if (err == EAGAIN || err == EWOULDBLOCK) return 0;
        return fail(system_error_text(err));
    }
}

}  // namespace zx::net
