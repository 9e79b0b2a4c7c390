#pragma once
// A local trading ingress for tests: accepts connections on 127.0.0.1 and runs a script per
// connection that reads the client's bytes and writes exact bytes back. Every byte a
// connection received is kept, so tests can check what reached the server.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include <sys/socket.h>

#include "client-api/feed/header.hpp"
#include "client-api/net/tcp.hpp"
#include "client-api/session/runtime_session.hpp"
#include "client-api/trading/reports.hpp"
#include "client-api/trading/server_wire.hpp"
#include "client-api/wire/bytes.hpp"

namespace zx::api::trading::testing {

inline constexpr std::uint64_t kUser = 42;
inline constexpr std::uint64_t kBook = 7;
inline constexpr std::uint64_t kRuntime = 9;

inline Bytes16 epoch_bytes() {
    Bytes16 b{};
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<std::uint8_t>(0xA0 + i);
    return b;
}

// A session of user kUser on runtime kRuntime whose books all point at 127.0.0.1:`port`.
inline RuntimeSession session_for(std::uint16_t port, std::vector<std::uint64_t> books = {kBook}) {
    RuntimeSession s;
    s.runtime.target = RuntimeTarget{kRuntime, epoch_bytes()};
    s.runtime.wire_schema = 3;
    s.runtime.capabilities.tcp = true;
    for (auto id : books) {
        BookEndpoints b;
        b.book_id = id;
        b.ingress = "tcp://127.0.0.1:" + std::to_string(port);
        s.runtime.books.push_back(b);
    }
    s.token.fill(0x5A);
    s.user_id = kUser;
    s.expires_at_unix_ns = UINT64_MAX;
    return s;
}

// One accepted connection, seen from the server's side. Reads block up to a deadline.
class Peer {
  public:
    Peer(net::Socket s, std::vector<std::byte>& record, std::mutex& mu)
        : s_(std::move(s)), record_(record), mu_(mu) {}

    // Reads exactly n bytes; nullopt on end of stream, error or timeout.
    std::optional<std::vector<std::byte>> read(
        std::size_t n, std::chrono::milliseconds within = std::chrono::seconds(6)) {
        std::vector<std::byte> out(n);
        if (!net::read_exact(s_, out, net::deadline_in(within))) return std::nullopt;
        std::lock_guard lk(mu_);
        record_.insert(record_.end(), out.begin(), out.end());
        return out;
    }

    std::optional<LoginRequest> read_login() {
        auto b = read(kTradingLoginSize);
        if (!b) return std::nullopt;
        return decode_login(*b);
    }

    // The next whole command; nullopt on end of stream, timeout or a malformed message.
    std::optional<ClientCommand> read_command(
        std::chrono::milliseconds within = std::chrono::seconds(6)) {
        auto head = read(kFeedHeaderSize, within);
        if (!head) return std::nullopt;
        const auto len = wire::load<std::uint32_t>(head->data(), 4);
        if (len > 1024) return std::nullopt;
        auto payload = read(len, within);
        if (!payload) return std::nullopt;
        head->insert(head->end(), payload->begin(), payload->end());
        return decode_command(*head);
    }

    bool send(std::span<const std::byte> bytes) {
        return net::write_all(s_, bytes, net::deadline_in(std::chrono::seconds(5))).has_value();
    }
    bool send_ready(const LoginRequest& login) { return send(encode_ready(login)); }

    // Accepts the login and answers it; the login it read.
    std::optional<LoginRequest> accept_login() {
        auto login = read_login();
        if (!login || !send_ready(*login)) return std::nullopt;
        return login;
    }

    // Ends our side of the stream, then keeps recording whatever the client still sends
    // until it closes too (or `linger` passes without a byte).
    void finish(std::chrono::milliseconds linger = std::chrono::milliseconds(300)) {
        ::shutdown(s_.fd(), SHUT_WR);
        drain(linger);
    }
    void drain(std::chrono::milliseconds linger) {
        for (;;) {
            std::byte b[512];
            net::set_timeouts(s_, linger, linger);
            const ssize_t n = ::recv(s_.fd(), b, sizeof b, 0);
            if (n <= 0) return;
            std::lock_guard lk(mu_);
            record_.insert(record_.end(), b, b + n);
        }
    }

    const net::Socket& socket() const { return s_; }

  private:
    net::Socket s_;
    std::vector<std::byte>& record_;
    std::mutex& mu_;
};

class ScriptedIngress {
  public:
    using Script = std::function<void(Peer&, int connection_index)>;

    explicit ScriptedIngress(Script script) : script_(std::move(script)) {
        auto l = net::listen_loopback(0);
        if (!l) std::abort();
        listener_ = std::move(*l);
        port_ = net::local_port(listener_);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~ScriptedIngress() {
        stopping_ = true;
        listener_.shutdown();
        acceptor_.join();
        {
            std::lock_guard lk(mu_);
            for (int fd : open_fds_)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (auto& t : peers_)
            t.join();
    }

    std::uint16_t port() const { return port_; }
    int accepts() const { return accepts_.load(); }

    // Every byte each connection received, in order of acceptance.
    std::vector<std::vector<std::byte>> received() const {
        std::lock_guard lk(mu_);
        std::vector<std::vector<std::byte>> out;
        for (const auto& r : records_)
            out.push_back(*r);
        return out;
    }

    // The commands found in everything received, after each connection's login.
    std::vector<ClientCommand> commands() const {
        std::vector<ClientCommand> out;
        for (const auto& r : received()) {
            std::size_t off = kTradingLoginSize;
            while (off + kFeedHeaderSize <= r.size()) {
                const auto len = wire::load<std::uint32_t>(r.data() + off, 4);
                if (off + kFeedHeaderSize + len > r.size()) break;
                auto c = decode_command(
                    std::span<const std::byte>(r.data() + off, kFeedHeaderSize + len));
                if (c) out.push_back(*c);
                off += kFeedHeaderSize + len;
            }
        }
        return out;
    }

    // How often each order was asked to be cancelled, over every connection.
    std::map<std::uint64_t, int> cancels_per_order() const {
        std::map<std::uint64_t, int> out;
        for (const auto& c : commands())
            if (c.kind == kind_of<CancelOrder>) ++out[c.order_id];
        return out;
    }

  private:
    void accept_loop() {
        while (!stopping_) {
            auto s = net::accept(listener_);
            if (!s) return;
            if (stopping_) return;
            const int index = accepts_.fetch_add(1);
            std::lock_guard lk(mu_);
            records_.push_back(std::make_unique<std::vector<std::byte>>());
            open_fds_.push_back(s->fd());
            auto* record = records_.back().get();
            peers_.emplace_back([this, sock = std::move(*s), record, index]() mutable {
                Peer peer(std::move(sock), *record, mu_);
                script_(peer, index);
                peer.finish();
                std::lock_guard lk2(mu_);
                std::erase(open_fds_, peer.socket().fd());
            });
        }
    }

    Script script_;
    net::Socket listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepts_{0};
    mutable std::mutex mu_;
    std::vector<std::unique_ptr<std::vector<std::byte>>> records_;
    std::vector<int> open_fds_;
    std::vector<std::thread> peers_;
    std::thread acceptor_;
};

// Report builders with the fixture's user and book.
inline ExecutionReport execution(std::uint64_t order_id, std::uint64_t quantity,
                                 std::uint64_t leaves, std::uint64_t cum) {
    ExecutionReport r;
    r.order_id = order_id;
    r.user_id = kUser;
    r.asset_id = kBook;
    r.status = leaves == 0 ? order_status::kFilled : order_status::kPartiallyFilled;
    r.quantity = quantity;
    r.price = 1'000'000;
    r.leaves_quantity = leaves;
    r.cum_quantity = cum;
    return r;
}
inline AccountState account(std::int64_t cash = 1'000'000) {
    AccountState a;
    a.user_id = kUser;
    a.asset_id = kBook;
    a.cash = cash;
    a.inventory = 10;
    return a;
}
inline OrderReport order_report(std::uint64_t order_id, std::uint8_t status,
                                std::uint64_t account_slot = 0) {
    OrderReport r;
    r.order_id = order_id;
    r.user_id = kUser;
    r.asset_id = kBook;
    r.price = 990'000;
    r.status = status;
    r.leaves_quantity = status == order_status::kResting ? 5 : 0;
    r.account_slot = account_slot;
    return r;
}
inline SnapshotHeader snapshot_header(std::uint64_t request_id, std::uint32_t order_count) {
    SnapshotHeader h;
    h.user_id = kUser;
    h.asset_id = kBook;
    h.request_id = request_id;
    h.order_count = order_count;
    h.cash = 5'000'000;
    return h;
}
inline SnapshotOrder snapshot_order(std::uint64_t order_id, std::uint64_t account_slot = 0) {
    SnapshotOrder o;
    o.order_id = order_id;
    o.user_id = kUser;
    o.asset_id = kBook;
    o.price = 1'010'000;
    o.leaves_quantity = 3;
    o.account_slot = account_slot;
    return o;
}
inline RequestRejection rejection(std::uint64_t request_id, std::uint64_t account_slot,
                                  std::uint8_t reason) {
    RequestRejection r;
    r.request_id = request_id;
    r.account_slot = account_slot;
    r.user_id = kUser;
    r.asset_id = kBook;
    r.code = 1;
    r.reason = reason;
    return r;
}

// One batch's bytes: every report gets the batch id, its index and the count.
inline std::vector<std::byte> batch(std::uint64_t batch_id, std::vector<ReportBody> bodies,
                                    std::uint64_t request_id = 0, std::uint64_t account_slot = 0) {
    std::vector<std::byte> out;
    const auto count = static_cast<std::uint32_t>(bodies.size());
    for (std::uint32_t i = 0; i < count; ++i) {
        ReportEntry e{ReportMetadata{request_id, account_slot, batch_id, i, count}, bodies[i]};
        append_report(out, e);
    }
    return out;
}

// A snapshot batch answering `request_id` with these orders.
inline std::vector<std::byte> snapshot_batch(std::uint64_t batch_id, std::uint64_t request_id,
                                             const std::vector<SnapshotOrder>& orders) {
    std::vector<ReportBody> bodies{
        snapshot_header(request_id, static_cast<std::uint32_t>(orders.size()))};
    for (const auto& o : orders)
        bodies.emplace_back(o);
    return batch(batch_id, std::move(bodies), request_id, 0);
}

}  // namespace zx::api::trading::testing
