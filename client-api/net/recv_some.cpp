/*
 * Makes one recv(2) call and sorts its outcome, so that callers handle a quiet socket and a closed
 * one as values, not errors.
 */
#include "client-api/net/recv_some.hpp"

#include <sys/socket.h>

#include <cerrno>

namespace zx::net {

// `into` should not be empty: a zero-length receive may return 0, which reads here as End.
Result<Received> recv_some(int fd, std::span<std::byte> into, Wait wait) {
    const int flags = wait == Wait::Never ? MSG_DONTWAIT : 0;
    for (;;) {
        const ssize_t n = ::recv(fd, into.data(), into.size(), flags);
        if (n > 0) return Received{Received::What::Bytes, static_cast<std::size_t>(n)};
        if (n == 0) return Received{Received::What::End, 0};
        const int err = errno;
        if (err == EINTR) continue;
        if (err == EAGAIN || err == EWOULDBLOCK) return Received{};
        if (err == ESHUTDOWN || err == ENOTCONN || err == EPIPE) {
            return Received{Received::What::End, 0};
        }
        return fail(system_error_text(err));
    }
}

}  // namespace zx::net
