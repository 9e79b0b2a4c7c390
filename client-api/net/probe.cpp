#include "client-api/net/probe.hpp"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

#include "client-api/net/tcp.hpp"

namespace zx::api {

namespace {

struct HostPort {
    std::string host;
    std::string port;
};

// "host:port" split at the last colon; "[v6]:port" loses its brackets.
std::optional<HostPort> split_endpoint(std::string_view text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    std::uint16_t value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc{} || end != port.data() + port.size()) return std::nullopt;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if (host.empty()) return std::nullopt;
    return HostPort{std::string(host), std::string(port)};
}

bool connect_within(const sockaddr* addr, socklen_t len, int family,
                    std::chrono::milliseconds timeout) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = false;
    if (::connect(fd, addr, len) == 0) {
        ok = true;
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        int ready = 0;
        while (true) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            ready = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
            if (ready >= 0 || errno != EINTR) break;
        }
        if (ready > 0) {
            int err = 0;
            socklen_t err_len = sizeof err;
            ok = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &err_len) == 0 && err == 0;
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace

bool probe_endpoint(std::string_view endpoint, std::chrono::milliseconds timeout) {
    const auto target = split_endpoint(net::strip_tcp_prefix(endpoint));
    if (!target) return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(target->host.c_str(), target->port.c_str(), &hints, &found) != 0 ||
        found == nullptr) {
        return false;
    }
    const bool ok = connect_within(found->ai_addr, found->ai_addrlen, found->ai_family, timeout);
    ::freeaddrinfo(found);
    return ok;
}

void run_probe(std::string endpoint, chan::Sender<bool> result) {
    result.try_send(probe_endpoint(endpoint));
}

}  // namespace zx::api
