/*
 * Resolves endpoints, opens and accepts TCP sockets, and moves exact amounts of data under a
 * deadline. A client's path runs from resolve() through connect() to write_all() and read_exact().
 * These transfers try the socket first without blocking and turn to wait_for() only when it is not
 * ready, so they work on the blocking sockets that connect() and accept() return. wait_for()
 * reports its outcome through errno, which callers must read before making another system call.
 */
#include "client-api/net/tcp.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "client-api/net/host_port.hpp"
#include "client-api/net/recv_some.hpp"
#include "client-api/net/send_some.hpp"

namespace zx::net {
namespace {

Error system_error(int err) {
    return Error(system_error_text(err));
}

int interrupted_fd(const Interrupt* interrupt) {
    return interrupt != nullptr ? interrupt->fd : -1;
}

// Milliseconds left until `deadline` for poll(2): rounded up so a wait never ends early,
// capped well inside int.
int poll_millis(Clock::time_point deadline) {
    // With 200 microseconds left this gives 1, not 0, so 0 can only mean that the deadline has
    // been reached; wait_for() relies on that.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, 24 * 3600 * 1000));
}

// Waits for `events`; false with errno ETIMEDOUT when the deadline passes first, or
// ECANCELED when the interrupt gave up.
bool wait_for(int fd, short events, Clock::time_point deadline, const Interrupt* interrupt) {
    const bool interruptible = interrupt != nullptr && interrupt->fd >= 0;
    for (;;) {
        int ms = poll_millis(deadline);
        // The deadline is checked before polling, so one already past fails even if the socket is
        // ready.
        if (ms == 0) {
            errno = ETIMEDOUT;
            return false;
        }
        std::array<pollfd, 2> p{pollfd{fd, events, 0},
                                pollfd{interrupted_fd(interrupt), POLLIN, 0}};
        int rc = ::poll(p.data(), interruptible ? 2 : 1, ms);
        if (rc < 0 && errno != EINTR) return false;
        // A timeout or a signal goes round again with the time recomputed, so signals don't extend
        // the wait and a deadline beyond the one-day cap is still honoured.
        if (rc <= 0) continue;
        // Activity on the interrupt's descriptor is only a prompt to ask: when abandon() answers
        // false, the wait goes on towards the same deadline.
        if (interruptible && p[1].revents != 0 && interrupt->abandon()) {
            errno = ECANCELED;
            return false;
        }
        // Any event counts, including POLLERR and POLLHUP, which poll reports unasked; the
        // caller's next socket call then finds the actual error.
        if (p[0].revents != 0) return true;
    }
}

}  // namespace

// Closes the descriptor held so far before taking the other's; without the self check, a self-move
// would close the socket it should keep.
Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void Socket::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second close() harmless; the number may by then belong to another descriptor.
        fd_ = -1;
    }
}

// Ends both directions but keeps the descriptor, so its number can't be reused until close().
void Socket::shutdown() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

std::string system_error_text(int err) {
    char buf[256];
    // GNU strerror_r returns the text, which may or may not live in buf.
    const char* text = ::strerror_r(err, buf, sizeof buf);
    // Error 111 on Linux, for example, reads "Connection refused (os error 111)".
    return std::string(text) + " (os error " + std::to_string(err) + ")";
}

// Removes one lower-case prefix at most; other text comes back unchanged, as a view of the
// caller's string.
std::string_view strip_tcp_prefix(std::string_view endpoint) {
    constexpr std::string_view kPrefix = "tcp://";
    if (endpoint.size() >= kPrefix.size() && endpoint.starts_with(kPrefix)) {
        endpoint.remove_prefix(kPrefix.size());
    }
    return endpoint;
}

// Gives the first IPv4 or IPv6 address in the resolver's order; later ones are not kept as a
// fallback. The lookup blocks and takes no timeout.
Result<Address> resolve(std::string_view host_port) {
    const auto parsed = parse_host_port(host_port);
    if (!parsed) {
        return fail(parsed.error() == HostPortError::NoColon ? "invalid socket address"
                                                             : "invalid port value");
    }
    // getaddrinfo needs a terminated string, which a view into the endpoint text is not.
    const std::string host(parsed->bare_host());
    const std::uint16_t port = parsed->port;
    if (host.empty()) return fail("empty host name");

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, the list could repeat each address for every type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    int rc = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list);
    if (rc != 0) {
        // EAI_SYSTEM means the real cause is in errno; other codes have their own texts.
        std::string why = rc == EAI_SYSTEM ? system_error_text(errno) : ::gai_strerror(rc);
        return fail("failed to look up address information: " + why);
    }
    Address out;
    bool found = false;
    for (addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
        // The size check keeps the copy within out.storage.
        if (ai->ai_addrlen <= sizeof out.storage &&
            (ai->ai_family == AF_INET || ai->ai_family == AF_INET6)) {
            std::memcpy(&out.storage, ai->ai_addr, ai->ai_addrlen);
            out.length = ai->ai_addrlen;
            found = true;
            break;
        }
    }
    ::freeaddrinfo(list);
    if (!found) return fail("no addresses to connect to");
    return out;
}

// Recognises the error by its text, so connect() must build it from the same constant, with
// nothing added.
bool is_abandoned(const Error& e) {
    return e.message() == kAbandoned;
}

// Connects in non-blocking mode so that the wait can be bounded and interrupted, then returns the
// socket in blocking mode. The Socket owns the descriptor from the start, so every failure closes
// it.
Result<Socket> connect(const Address& addr, std::chrono::milliseconds timeout,
                       const Interrupt* interrupt) {
    if (timeout.count() <= 0) return fail("cannot set a 0 duration timeout");
    Socket s(::socket(addr.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!s.valid()) return std::unexpected(system_error(errno));
    auto* sa = reinterpret_cast<const sockaddr*>(&addr.storage);
    if (::connect(s.fd(), sa, addr.length) != 0) {
        if (errno != EINPROGRESS) return std::unexpected(system_error(errno));
        if (!wait_for(s.fd(), POLLOUT, deadline_in(timeout), interrupt)) {
            if (errno == ECANCELED) return fail(std::string(kAbandoned));
            return std::unexpected(system_error(errno));
        }
        // Writable only means the attempt has ended. SO_ERROR tells how: 0 for connected,
        // otherwise the reason it failed.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
            return std::unexpected(system_error(errno));
        }
        if (err != 0) return std::unexpected(system_error(err));
    }
    int flags = ::fcntl(s.fd(), F_GETFL);
    if (flags < 0 || ::fcntl(s.fd(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return std::unexpected(system_error(errno));
    }
    return s;
}

Result<void> set_nodelay(const Socket& s) {
    int on = 1;
    if (::setsockopt(s.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
        return std::unexpected(system_error(errno));
    }
    return {};
}

Result<void> set_timeouts(const Socket& s, std::chrono::milliseconds receive,
                          std::chrono::milliseconds send) {
    // Receive is set before send, so a refused send timeout leaves the receive one in place.
    for (auto [opt, d] : {std::pair{SO_RCVTIMEO, receive}, std::pair{SO_SNDTIMEO, send}}) {
        // The kernel takes a zero timeval as no timeout at all, so zero is refused.
        if (d.count() <= 0) return fail("cannot set a 0 duration timeout");
        timeval tv{};
        tv.tv_sec = static_cast<time_t>(d.count() / 1000);
        // 1500 ms becomes 1 second and 500000 microseconds.
        tv.tv_usec = static_cast<suseconds_t>((d.count() % 1000) * 1000);
        if (::setsockopt(s.fd(), SOL_SOCKET, opt, &tv, sizeof tv) != 0) {
            return std::unexpected(system_error(errno));
        }
    }
    return {};
}

namespace {

// `deadline()` is asked each time the socket must be waited for.
template <class Deadline>
Result<void> write_loop(const Socket& s, std::span<const std::byte> data, Deadline deadline) {
    std::size_t done = 0;
    while (done < data.size()) {
        auto sent = send_some(s.fd(), data.subspan(done));
        if (!sent) return std::unexpected(sent.error());
        // The deadline matters only when the socket takes nothing, so a transfer that keeps moving
        // can run past it. After a successful wait *sent is still 0, and the loop tries the same
        // bytes again.
        if (*sent == 0 && !wait_for(s.fd(), POLLOUT, deadline(), nullptr)) {
            return std::unexpected(system_error(errno));
        }
        done += *sent;
    }
    return {};
}

// On failure the front of `data` may already be overwritten, and the caller isn't told how far the
// read got.
template <class Deadline>
Result<void> read_loop(const Socket& s, std::span<std::byte> data, Deadline deadline) {
    std::size_t done = 0;
    while (done < data.size()) {
        // Wait::Never keeps a blocking socket from sleeping inside recv, where the deadline would
        // have no effect.
        auto got = recv_some(s, data.subspan(done), Wait::Never);
        if (!got) return std::unexpected(got.error());
        if (got->end()) return fail("failed to fill whole buffer");
        if (got->nothing()) {
            if (!wait_for(s.fd(), POLLIN, deadline(), nullptr))
                return std::unexpected(system_error(errno));
            continue;
        }
        done += got->count;
    }
    return {};
}

}  // namespace

Result<void> write_all(const Socket& s, std::span<const std::byte> data,
                       Clock::time_point deadline) {
    return write_loop(s, data, [deadline] { return deadline; });
}

Result<void> read_exact(const Socket& s, std::span<std::byte> data, Clock::time_point deadline) {
    return read_loop(s, data, [deadline] { return deadline; });
}

// Every wait gets a new deadline, so `each` bounds one stall and not the whole transfer; the
// overload above shares one deadline among all waits.
Result<void> write_all(const Socket& s, std::span<const std::byte> data,
                       std::chrono::milliseconds each) {
    return write_loop(s, data, [each] { return deadline_in(each); });
}

Result<void> read_exact(const Socket& s, std::span<std::byte> data,
                        std::chrono::milliseconds each) {
    return read_loop(s, data, [each] { return deadline_in(each); });
}

// Binds to the IPv4 loopback address only, so other machines can't connect. With port 0 the system
// picks a free port, which local_port() then tells.
Result<Socket> listen_loopback(std::uint16_t port, int backlog) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid()) return std::unexpected(system_error(errno));
    // Allows binding again while old connections on the port are in TIME_WAIT. The result is
    // ignored because bind() reports a port that can't be used.
    int on = 1;
    ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(port);
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s.fd(), reinterpret_cast<const sockaddr*>(&sin), sizeof sin) != 0 ||
        ::listen(s.fd(), backlog) != 0) {
        return std::unexpected(system_error(errno));
    }
    return s;
}

// Returns 0 when the address can't be read or is neither IPv4 nor IPv6.
std::uint16_t local_port(const Socket& s) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    if (::getsockname(s.fd(), reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
    if (ss.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&ss)->sin_port);
    if (ss.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_port);
    }
    return 0;
}

Result<Socket> accept(const Socket& listener) {
    for (;;) {
        int fd = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) return Socket(fd);
        // ECONNABORTED means that one client left before it was accepted; the listener still
        // works, so the loop takes the next.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return std::unexpected(system_error(errno));
    }
}

}  // namespace zx::net
