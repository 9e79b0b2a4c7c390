#pragma once
// A loopback observer service for client tests: accepts one connection, reads the 88-byte
// login, plays a script, then keeps the connection open until the end of the test.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "client-api/feed/encode.hpp"
#include "client-api/net/tcp.hpp"
#include "client-api/observer/obs_protocol.hpp"

namespace zx::api::testing {

using Clock = std::chrono::steady_clock;

class ObsServer {
  public:
    using Script = std::function<void(net::Socket&)>;

    explicit ObsServer(Script script = {}) : listener_(*net::listen_loopback(0)) {
        port_ = net::local_port(listener_);
        thread_ = std::thread([this, script = std::move(script)] { serve(script); });
    }
    ~ObsServer() {
        done_.store(true);
        listener_.shutdown();
        thread_.join();
    }
    ObsServer(const ObsServer&) = delete;
    ObsServer& operator=(const ObsServer&) = delete;

    std::string endpoint() const { return "127.0.0.1:" + std::to_string(port_); }

    // The login bytes once they arrived (waits up to 3 s).
    std::vector<std::byte> login() const {
        wait([this] { return login_read_.load(); });
        std::lock_guard lk(mu_);
        return login_;
    }
    // True once the client's side of the connection has closed.
    bool peer_closed() const { return peer_closed_.load(); }

    static bool wait(const std::function<bool()>& cond,
                     std::chrono::milliseconds limit = std::chrono::seconds(3)) {
        const auto until = Clock::now() + limit;
        while (!cond()) {
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

  private:
    void serve(const Script& script) {
        auto conn = net::accept(listener_);
        if (!conn) return;
        std::vector<std::byte> login(kObserverLoginMessageSize);
        if (net::read_exact(*conn, login, net::deadline_in(std::chrono::seconds(3)))) {
            std::lock_guard lk(mu_);
            login_ = std::move(login);
        }
        login_read_.store(true);
        if (script) script(*conn);
        // Hold the connection, noticing when the client goes away.
        (void)net::set_timeouts(*conn, std::chrono::milliseconds(10),
                                std::chrono::milliseconds(10));
        std::byte sink[64];
        while (!done_.load() && conn->valid()) {
            const ssize_t n = ::recv(conn->fd(), sink, sizeof sink, 0);
            if (n == 0) {
                peer_closed_.store(true);
                break;
            }
        }
        while (!done_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    net::Socket listener_;
    std::uint16_t port_ = 0;
    mutable std::mutex mu_;
    std::vector<std::byte> login_;
    std::atomic<bool> login_read_{false};
    std::atomic<bool> peer_closed_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// One observer message: a header announcing `announced` bytes (the payload's size unless
// given) followed by the payload.
inline std::vector<std::byte> message(std::uint16_t kind, std::span<const std::byte> payload,
                                      std::optional<std::uint32_t> announced = std::nullopt,
                                      std::uint16_t magic = kFeedMagic) {
    std::vector<std::byte> out(kFeedHeaderSize + payload.size());
    write_header(std::span<std::byte, kFeedHeaderSize>(out.data(), kFeedHeaderSize), kind,
                 announced.value_or(static_cast<std::uint32_t>(payload.size())));
    out[0] = static_cast<std::byte>(magic & 0xff);
    out[1] = static_cast<std::byte>(magic >> 8);
    std::ranges::copy(payload, out.begin() + kFeedHeaderSize);
    return out;
}

// A record's bytes grown or cut to `size` (growth is filled with 0xEE).
template <class Bytes>
std::vector<std::byte> resized(const Bytes& record, std::size_t size) {
    std::vector<std::byte> v(record.begin(), record.end());
    v.resize(size, std::byte{0xEE});
    return v;
}

inline void send_bytes(net::Socket& s, std::span<const std::byte> bytes) {
    (void)net::write_all(s, bytes, net::deadline_in(std::chrono::seconds(5)));
}

}  // namespace zx::api::testing
