#pragma once
// Blocking TCP plumbing for the request/response services: resolve, connect with a timeout,
// and move exact byte counts before a deadline. Nothing here knows a message format.

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.hpp"

namespace zx::net {

using Clock = std::chrono::steady_clock;

// An owned socket descriptor, closed when dropped.
class Socket {
  public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { close(); }

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void close();
    // Wakes a thread blocked in accept or read on this socket without closing it.
    void shutdown();

  private:
    int fd_ = -1;
};

struct Address {
    sockaddr_storage storage{};
    socklen_t length = 0;
};

// The text of a system error number, as the platform words it.
std::string system_error_text(int err);

// Removes a leading "tcp://" (exactly, lower case) when the text is at least 6 bytes long.
std::string_view strip_tcp_prefix(std::string_view endpoint);

// Resolves "host:port" or "[v6]:port" with the system resolver; the first address wins.
// The error's message is the resolver's reason.
Result<Address> resolve(std::string_view host_port);

// Lets a waiting step give up early for something more urgent. When `fd` (an eventfd another
// thread rings) becomes readable, `abandon` is asked; it takes the eventfd's count and says
// whether to give up, and the step then fails with kAbandoned.
struct Interrupt {
    int fd = -1;
    std::function<bool()> abandon;
};
inline constexpr std::string_view kAbandoned = "abandoned for a more urgent request";

// Whether an error is an interrupted step's.
bool is_abandoned(const Error& e);

// Connects within `timeout`; the returned socket is blocking. Errors are the system's text.
Result<Socket> connect(const Address& addr, std::chrono::milliseconds timeout,
                       const Interrupt* interrupt = nullptr);

Result<void> set_nodelay(const Socket& s);
// Per-call kernel timeouts; a zero duration is refused (the kernel would read it as "none").
Result<void> set_timeouts(const Socket& s, std::chrono::milliseconds receive,
                          std::chrono::milliseconds send);

// Writes every byte or fails; never raises SIGPIPE. Stops at `deadline`.
Result<void> write_all(const Socket& s, std::span<const std::byte> data,
                       Clock::time_point deadline);
// Reads exactly data.size() bytes; end of stream before that is an error. Stops at `deadline`.
Result<void> read_exact(const Socket& s, std::span<std::byte> data, Clock::time_point deadline);

// The same, each wait for the socket bounded by `each` instead: a message of any size goes
// through a slow link as long as its bytes keep moving.
Result<void> write_all(const Socket& s, std::span<const std::byte> data,
                       std::chrono::milliseconds each);
Result<void> read_exact(const Socket& s, std::span<std::byte> data, std::chrono::milliseconds each);

inline Clock::time_point deadline_in(std::chrono::milliseconds d) {
    return Clock::now() + d;
}

// Listening socket on 127.0.0.1 (port 0 picks a free one).
Result<Socket> listen_loopback(std::uint16_t port, int backlog = 64);
std::uint16_t local_port(const Socket& s);
// Blocks until a connection arrives or the listener is shut down.
Result<Socket> accept(const Socket& listener);

inline void put_u32_le(std::byte* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<std::byte>((v >> (8 * i)) & 0xffu);
}
inline std::uint32_t get_u32_le(const std::byte* in) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::to_integer<std::uint32_t>(in[i]) << (8 * i);
    return v;
}

}  // namespace zx::net
