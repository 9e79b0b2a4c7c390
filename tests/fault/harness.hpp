#pragma once
// Shared pieces of the fault scenarios: a loopback server that plays one script per
// connection on its own thread, a client worker run the way the data hub runs it, and a tap
// that collects what the worker sends to the aggregator.

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "client-api/net/tcp.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "common/channel.hpp"

namespace zx::fault {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tui::DashboardData;
using tui::DashboardState;
using tui::DataEvent;
using tui::LogLevel;
namespace ev = tui::ev;

// Polls `cond` until it holds or `limit` passes; generous limits keep a loaded machine from
// failing a scenario that is merely slow.
inline bool eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = 15s) {
    const auto until = Clock::now() + limit;
    while (!cond()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Sends everything or gives up after a few seconds (the peer may have gone).
inline bool send_bytes(const net::Socket& s, std::span<const std::byte> bytes) {
    return net::write_all(s, bytes, net::deadline_in(5s)).has_value();
}

// Ends the connection with a reset instead of an orderly close. A reset throws away what the
// peer has not read yet, so it waits until the peer has taken in everything sent and gives
// its reader a moment: the stream is then cut where the script says.
inline void reset_connection(net::Socket& s) {
    const auto until = Clock::now() + 1s;
    int unacked = 0;
    while (::ioctl(s.fd(), SIOCOUTQ, &unacked) == 0 && unacked > 0 && Clock::now() < until)
        std::this_thread::sleep_for(100us);
    std::this_thread::sleep_for(2ms);
    linger l{1, 0};
    ::setsockopt(s.fd(), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    s.close();
}

enum class Ending { Close, Reset };

inline void end_connection(net::Socket& s, Ending how) {
    if (how == Ending::Reset) {
        reset_connection(s);
    } else {
        s.close();
    }
}

// Waits until the client closes its side (or `limit` passes), throwing away what it sends.
inline void hold_until_peer_closes(const net::Socket& s, std::chrono::milliseconds limit) {
    (void)net::set_timeouts(s, 20ms, 20ms);
    const auto until = Clock::now() + limit;
    std::byte sink[256];
    while (Clock::now() < until) {
        const ssize_t n = ::recv(s.fd(), sink, sizeof sink, 0);
        if (n == 0) return;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
    }
}

class LoopbackServer;

// One accepted connection as a script sees it. Ending it goes through the server so that
// the server never touches a descriptor number the system has handed out again.
class Conn {
  public:
    Conn(net::Socket& s, std::mutex& mu, std::vector<int>& open) : s_(s), mu_(mu), open_(open) {}
    const net::Socket& socket() const { return s_; }
    bool send(std::span<const std::byte> bytes) const { return send_bytes(s_, bytes); }
    // Reads exactly n bytes; false on end of stream, error or timeout.
    bool read(std::span<std::byte> into, std::chrono::milliseconds within = 10s) const {
        return net::read_exact(s_, into, net::deadline_in(within)).has_value();
    }
    void end(Ending how) {
        std::lock_guard lk(mu_);
        std::erase(open_, s_.fd());
        end_connection(s_, how);
    }

  private:
    net::Socket& s_;
    std::mutex& mu_;
    std::vector<int>& open_;
};

// Accepts connections on 127.0.0.1 and runs `script(conn, index)` for each on a thread of
// its own. Destruction wakes every script blocked on its socket and joins them.
class LoopbackServer {
  public:
    using Script = std::function<void(Conn&, int index)>;

    explicit LoopbackServer(Script script) : script_(std::move(script)) {
        auto l = net::listen_loopback(0);
        if (!l) std::abort();
        listener_ = std::move(*l);
        port_ = net::local_port(listener_);
        acceptor_ = std::thread([this] { accept_loop(); });
    }
    ~LoopbackServer() {
        stopping_.store(true);
        listener_.shutdown();
        acceptor_.join();
        {
            std::lock_guard lk(mu_);
            for (int fd : open_fds_)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (auto& s : scripts_)
            s.thread.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const { return port_; }
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(port_); }
    int accepted() const { return accepted_.load(); }
    bool wait_accepted(int n, std::chrono::milliseconds limit = 15s) const {
        return eventually([&] { return accepted() >= n; }, limit);
    }

  private:
    void accept_loop() {
        while (!stopping_.load()) {
            auto s = net::accept(listener_);
            if (!s || stopping_.load()) return;
            const int index = accepted_.fetch_add(1);
            reap();
            auto done = std::make_shared<std::atomic<bool>>(false);
            std::lock_guard lk(mu_);
            open_fds_.push_back(s->fd());
            scripts_.push_back({std::thread([this, sock = std::move(*s), index, done]() mutable {
                                    Conn conn(sock, mu_, open_fds_);
                                    script_(conn, index);
                                    if (sock.valid()) conn.end(Ending::Close);
                                    done->store(true);
                                }),
                                done});
        }
    }

    // Joins the scripts that have finished, so a scenario with a thousand connections does
    // not keep a thousand dead threads.
    void reap() {
        std::erase_if(scripts_, [](Running& r) {
            if (!r.done->load()) return false;
            r.thread.join();
            return true;
        });
    }

    struct Running {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    Script script_;
    net::Socket listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::mutex mu_;
    std::vector<int> open_fds_;
    std::vector<Running> scripts_;  // touched only by the acceptor, then the destructor
    std::thread acceptor_;
};

// A port on 127.0.0.1 where nothing listens.
inline std::string closed_endpoint() {
    auto l = net::listen_loopback(0);
    if (!l) std::abort();
    return "127.0.0.1:" + std::to_string(net::local_port(*l));
}

// One client worker on its own thread with its own stop channel. `returned` tells whether
// the worker ended by itself; `stop` drops the stop sender the way the main thread does.
class Worker {
  public:
    using Body = std::function<void(chan::Receiver<std::monostate>)>;

    explicit Worker(Body body) {
        auto [tx, rx] = chan::bounded<std::monostate>(1);
        stop_tx_ = std::move(tx);
        thread_ = std::thread([this, body = std::move(body), rx = std::move(rx)]() mutable {
            body(std::move(rx));
            returned_.store(true);
        });
    }
    ~Worker() { (void)stop(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    bool returned() const { return returned_.load(); }

    // True when the worker was still running and ended within `limit` of the signal.
    bool stop(std::chrono::milliseconds limit = 10s) {
        if (!thread_.joinable()) return false;
        const bool was_running = !returned();
        stop_tx_.reset();
        const bool ended = eventually([&] { return returned(); }, limit);
        thread_.join();
        return was_running && ended;
    }

  private:
    chan::Sender<std::monostate> stop_tx_;
    std::atomic<bool> returned_{false};
    std::thread thread_;
};

// Drains the events channel the way the aggregator would and keeps what the scenarios
// check: log lines, status texts, book asset ids and link reports.
class EventTap {
  public:
    explicit EventTap(std::shared_ptr<DashboardState> state) : state_(std::move(state)) {
        thread_ = std::thread([this] {
            while (!done_.load()) {
                auto [e, err] = state_->receiver().recv_timeout(5ms);
                if (e) keep(std::move(*e));
            }
            while (auto e = state_->receiver().try_recv().first)
                keep(std::move(*e));
        });
    }
    ~EventTap() { finish(); }
    EventTap(const EventTap&) = delete;
    EventTap& operator=(const EventTap&) = delete;

    // Takes what is still queued and stops collecting.
    void finish() {
        done_.store(true);
        if (thread_.joinable()) thread_.join();
    }

    std::vector<std::pair<LogLevel, std::string>> logs() const {
        std::lock_guard lk(mu_);
        return logs_;
    }
    std::vector<std::string> log_texts() const {
        std::vector<std::string> out;
        for (auto& [level, text] : logs())
            out.push_back(text);
        return out;
    }
    std::size_t count_logs(const std::function<bool(const std::string&)>& match) const {
        const auto all = logs();
        return std::count_if(all.begin(), all.end(),
                             [&](const auto& l) { return match(l.second); });
    }
    std::vector<std::string> statuses() const {
        std::lock_guard lk(mu_);
        return statuses_;
    }
    // Status texts and error lines, in the order they came: how requests ended.
    std::vector<std::uint64_t> books() const {
        std::lock_guard lk(mu_);
        return books_;
    }
    std::vector<std::uint64_t> fills() const {
        std::lock_guard lk(mu_);
        return fills_;
    }
    std::size_t links_up() const {
        std::lock_guard lk(mu_);
        return links_up_;
    }
    std::size_t events() const {
        std::lock_guard lk(mu_);
        return events_;
    }
    // The dashboard as the aggregator would have made it of everything tapped so far.
    template <class F>
    auto with_data(F&& f) const {
        std::lock_guard lk(mu_);
        return f(static_cast<const DashboardData&>(data_));
    }

  private:
    void keep(DataEvent&& e) {
        std::lock_guard lk(mu_);
        ++events_;
        tui::apply_event(data_, DataEvent(e));
        if (auto* l = std::get_if<ev::Log>(&e)) {
            logs_.emplace_back(l->level, std::move(l->text));
        }
        if (auto* s = std::get_if<ev::Status>(&e)) {
            statuses_.push_back(std::move(s->text));
        }
        if (auto* b = std::get_if<ev::Book>(&e)) books_.push_back(b->record.asset_id);
        if (auto* f = std::get_if<ev::OwnFill>(&e)) fills_.push_back(f->fill.quantity);
        if (auto* m = std::get_if<ev::MarketLink>(&e); m && m->connected) ++links_up_;
    }

    std::shared_ptr<DashboardState> state_;
    std::atomic<bool> done_{false};
    mutable std::mutex mu_;
    std::vector<std::pair<LogLevel, std::string>> logs_;
    std::vector<std::string> statuses_;
    std::vector<std::uint64_t> books_;
    std::vector<std::uint64_t> fills_;
    std::size_t links_up_ = 0;
    std::size_t events_ = 0;
    DashboardData data_;
    std::thread thread_;
};

}  // namespace zx::fault
