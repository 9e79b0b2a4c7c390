// Observer stream bytes through the client's reader loop, fed over a local socket pair whose
// far end closes after the input; the same bytes also go to the simulator's login decoder.

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "client-api/net/tcp.hpp"
#include "client-api/observer/obs_protocol.hpp"
#include "client-api/observer/obs_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    const auto login = zx::api::decode_observer_login(bytes);
    static_cast<void>(login);
    if (size > 65536) return 0;

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) __builtin_trap();
    zx::net::Socket reader(fds[0]);
    // Inputs stay far below the socket buffer, so one blocking write takes them whole.
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fds[1], data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) __builtin_trap();
        sent += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);

    // Small queues, so that full queues drop records as the real reader must.
    auto [fills_tx, fills_rx] = zx::chan::bounded<zx::api::FillReport>(2);
    auto [holdings_tx, holdings_rx] = zx::chan::bounded<zx::api::PortfolioUpdate>(2);
    auto [acks_tx, acks_rx] = zx::chan::bounded<zx::api::OrderAck>(2);
    const zx::api::ObserverQueues queues{std::move(fills_tx), std::move(holdings_tx),
                                         std::move(acks_tx)};
    std::mutex mu;
    const std::string reason = zx::api::read_observer_stream(reader, mu, queues);
    if (reason.empty()) __builtin_trap();
    return 0;
}
