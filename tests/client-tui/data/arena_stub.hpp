/*
 * Stands in for the arena service in tests, over a real loopback socket. One background thread
 * accepts connections one after another, reads one framed request from each, records its token and
 * JSON, and writes back whatever the handler returns. The test thread reads the records through
 * locked copies. The free functions build response texts by pasting raw JSON fragments into
 * templates, from a single credential up to a full reply that a handler can return.
 */
#pragma once
// A loopback arena service that answers each framed request with a scripted JSON text and
// records what was asked, plus builders for the literal response texts.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "client-api/net/tcp.hpp"

namespace zx::tui::testing {

// The handler runs on the stub's own thread, so whatever it captures by reference must outlive the
// stub and needs its own protection if the test thread changes it meanwhile.
class ArenaStub {
  public:
    // Gets the request's JSON text, returns the response's JSON text.
    using Handler = std::function<std::string(const std::string&)>;

    // Port 0 lets the system pick a free port, which is then read back for endpoint(). If
    // listening fails, no thread starts and the port stays 0.
    explicit ArenaStub(Handler handler) : handler_(std::move(handler)) {
        auto l = net::listen_loopback(0);
        if (!l) return;
        listener_ = std::move(*l);
        port_ = net::local_port(listener_);
        thread_ = std::thread([this] { serve(); });
    }
    // The order matters: the flag is set first, then the shutdown wakes a blocked accept, then the
    // join waits for the thread to stop using the members. joinable() covers a stub whose listen
    // failed.
    ~ArenaStub() {
        stopping_ = true;
        listener_.shutdown();
        if (thread_.joinable()) thread_.join();
    }
    // The thread holds this object's address, so a copy could not take over the running service.
    ArenaStub(const ArenaStub&) = delete;
    ArenaStub& operator=(const ArenaStub&) = delete;

    std::string endpoint() const { return fmt::format("127.0.0.1:{}", port_); }
    // Returns a copy made under the lock, because the serving thread may append at any moment.
    std::vector<std::string> requests() const {
        std::lock_guard lock(mu_);
        return requests_;
    }
    std::vector<std::array<std::uint8_t, 16>> tokens() const {
        std::lock_guard lock(mu_);
        return tokens_;
    }

  private:
    // A request is a 4-byte little-endian length, a 16-byte token and the JSON text, with the
    // length covering both token and text. The text "ListMine" with its quotes is 10 bytes, so its
    // length field is 26. A broken or late request gets no answer, and the loop goes on to the
    // next connection.
    void serve() {
        using namespace std::chrono_literals;
        while (!stopping_) {
            auto conn = net::accept(listener_);
            if (!conn) return;
            std::array<std::byte, 4> len{};
            if (!net::read_exact(*conn, len, net::deadline_in(2s))) continue;
            const std::uint32_t n = net::get_u32_le(len.data());
            // A shorter body can't hold the token. Exactly 16 passes and gives an empty JSON text.
            if (n < 16) continue;
            std::string body(n, '\0');
            if (!net::read_exact(*conn, std::as_writable_bytes(std::span(body)),
                                 net::deadline_in(2s))) {
                continue;
            }
            std::array<std::uint8_t, 16> token{};
            for (std::size_t i = 0; i < 16; ++i)
                token[i] = static_cast<std::uint8_t>(body[i]);
            std::string json = body.substr(16);
            {
                // Recorded before the reply goes out, so a client that has its answer will find
                // its request in requests(). The lock ends before the handler runs, which lets a
                // handler call requests() without deadlock.
                std::lock_guard lock(mu_);
                requests_.push_back(json);
                tokens_.push_back(token);
            }
            const std::string reply = handler_(json);
            // Reuses the length buffer for the reply, which carries no token: the length is that
            // of the JSON alone.
            net::put_u32_le(len.data(), static_cast<std::uint32_t>(reply.size()));
            if (net::write_all(*conn, len, net::deadline_in(2s))) {
                (void)net::write_all(*conn, std::as_bytes(std::span(reply)), net::deadline_in(2s));
            }
        }
    }

    Handler handler_;
    net::Socket listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mu_;
    std::vector<std::string> requests_;
    std::vector<std::array<std::uint8_t, 16>> tokens_;
    std::thread thread_;
};

// `data` is pasted in unescaped, so it must already be valid JSON; a string has to bring its own
// quotes. The doubled braces are how fmt writes a literal brace.
inline std::string reply(std::string_view status, std::string_view data) {
    return fmt::format(R"({{"status":"{}","data":{}}})", status, data);
}

// One ArenaStatusReport; `info` is the literal JSON of the info member.
inline std::string status_json(std::uint64_t arena, std::uint64_t owner, std::string_view info,
                               std::string_view lifecycle = "Trade") {
    // The asset id and the invite code follow from the arena id: arena 7 gets asset 100007 and
    // code INV7.
    return fmt::format(
        R"({{"arena_id":{},"asset_id":{},"owner_user_id":{},"lifecycle":"{}","num_traders":2,"num_participants":2,"invite_code":"INV{}","created_at_ms":1700000000000,"market_data_port":6003,"info":{}}})",
        arena, 100000 + arena, owner, lifecycle, arena, info);
}

// One ArenaCredential; the token needs all 128 bits.
inline std::string credential_json(std::string_view role, std::uint64_t user,
                                   std::string_view metadata = "null") {
    // `role` is raw JSON, either a quoted name or an object such as {"Trader":3}. User 42 gets the
    // username u42.
    return fmt::format(
        R"({{"role":{},"username":"u{}","user_id":{},"token":340282366920938463463374607431768211455,"metadata":{}}})",
        role, user, user, metadata);
}

// An "Info" answer for `arena` with the given credentials and endowments object.
inline std::string info_reply(std::uint64_t arena, std::uint64_t owner,
                              const std::vector<std::string>& credentials,
                              std::string_view endowments, std::uint64_t reference_price) {
    // A comma goes in only once something is there, so an empty list gives [] and the array never
    // starts with a comma.
    std::string creds;
    for (const auto& c : credentials)
        creds += (creds.empty() ? "" : ",") + c;
    return reply(
        "Info",
        fmt::format(
            R"({{"runtime":{{"runtime_id":2,"boot_epoch":[9,8,7,6,5,4,3,2,1,0,0,0,0,0,0,1]}},"ingress":"127.0.0.1:9005","arena_id":{},"asset_id":{},"owner_user_id":{},"credentials":[{}],"market_data_multicast_addr":"239.2.0.3:6003","ingress_port":9005,"invite_code":"INV{}","initial_endowments":{},"reference_price":{},"info":null}})",
            arena, 100000 + arena, owner, creds, arena, endowments, reference_price));
}

}  // namespace zx::tui::testing
