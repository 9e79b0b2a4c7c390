/*
 * Runs a listening socket on a background thread that accepts one connection at a time, records
 * its arrival and plays its script to the end before accepting the next. The test thread reads the
 * arrival times through a mutex and stops the loop through an atomic flag. The free functions
 * build the bytes and scripts that tests feed to it.
 */
#pragma once
// A loopback relay for receiver tests: plays one script per accepted connection and notes
// when each connection arrived.

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client-api/feed/encode.hpp"
#include "client-api/net/tcp.hpp"

namespace zx::api::testing {

using Clock = std::chrono::steady_clock;
using Script = std::function<void(net::Socket&)>;

class RelayServer {
  public:
    // Connection i plays scripts[i]; later connections are held open until the end.
    explicit RelayServer(std::vector<Script> scripts) : listener_(*net::listen_loopback(0)) {
        // Port 0 lets the system pick a free port, so the real one is read back for endpoint().
        port_ = net::local_port(listener_);
        thread_ = std::thread([this, scripts = std::move(scripts)] { serve(scripts); });
    }
    // The flag is set before the shutdown so that the loop ends once accept returns. The join
    // waits for a running script, so whatever scripts capture by reference must outlive the
    // server.
    ~RelayServer() {
        done_.store(true);
        listener_.shutdown();
        thread_.join();
    }
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    net::Address address() const { return *net::resolve(endpoint()); }
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(port_); }

    // Returns a copy, so callers can index it while the server thread appends.
    std::vector<Clock::time_point> accepted() const {
        std::lock_guard lk(mu_);
        return accepted_;
    }
    // Waits until at least n connections arrived; false after `limit`.
    bool wait_accepted(std::size_t n, std::chrono::milliseconds limit) const {
        const auto until = Clock::now() + limit;
        while (accepted().size() < n) {
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    bool done() const { return done_.load(); }

  private:
    void serve(const std::vector<Script>& scripts) {
        // Keeps sockets open after their scripts, so the peer sees silence rather than end of
        // stream unless the script closed the socket.
        std::vector<net::Socket> held;
        for (std::size_t i = 0; !done_.load(); ++i) {
            auto conn = net::accept(listener_);
            if (!conn) return;
            {
                // Locked for the append only; a long script would otherwise block accepted().
                std::lock_guard lk(mu_);
                accepted_.push_back(Clock::now());
            }
            if (i < scripts.size()) scripts[i](*conn);
            held.push_back(std::move(*conn));
        }
    }

    net::Socket listener_;
    std::uint16_t port_ = 0;
    mutable std::mutex mu_;
    std::vector<Clock::time_point> accepted_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

inline void send_all(net::Socket& s, std::span<const std::byte> bytes) {
    (void)net::write_all(s, bytes, net::deadline_in(std::chrono::seconds(5)));
}

inline void send_u32(net::Socket& s, std::uint32_t v) {
    std::byte b[4];
    net::put_u32_le(b, v);
    send_all(s, b);
}

// Scripts that end by closing the connection at once.
inline Script close_after(std::vector<std::byte> bytes) {
    return [bytes = std::move(bytes)](net::Socket& s) {
        send_all(s, bytes);
        s.close();
    };
}

// Snapshots differ only in asset_id, which lets tests tell which ones arrived and in what order.
inline BookSnapshot snapshot(std::uint64_t asset_id) {
    BookSnapshot s;
    s.asset_id = asset_id;
    s.bids[0] = {990'000, 5};
    s.asks[0] = {1'010'000, 7};
    s.session_state = 4;
    return s;
}

inline void add_snapshot(std::vector<std::byte>& out, std::uint64_t asset_id,
                         std::uint16_t version = 2) {
    append_frame(out, kind_of<BookSnapshot>, encode(snapshot(asset_id)), version);
}

}  // namespace zx::api::testing
