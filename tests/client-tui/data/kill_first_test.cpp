// A kill switch never waits behind the order list: against servers that answer late, never,
// or not at all, "k" during a list read reaches the wire and its outcome as soon as "k" with
// no list read does.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "client-tui/data/cancel_handler.hpp"
#include "tests/client-api/net/refusing_port.hpp"
#include "tests/client-api/trading/scripted_ingress.hpp"

namespace zx::tui {
namespace {

using namespace api::trading;
using namespace api::trading::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

enum class Server {
    Silent,     // logs in, never answers a snapshot request
    Slow,       // answers each snapshot request 1 s after it came, cancels at once
    Blackhole,  // takes the connection and the login, never answers the login
    Refusing,   // nothing listens
};

// A book's ingress that notes when each login and command arrived.
struct TimedBook {
    explicit TimedBook(Server s) : server(s) {}

    ScriptedIngress::Script script() {
        return [this](Peer& p, int) { serve(p); };
    }

    void note() {
        std::lock_guard lk(mu);
        arrivals.push_back(Clock::now());
    }
    std::size_t arrived() {
        std::lock_guard lk(mu);
        return arrivals.size();
    }
    std::optional<Clock::time_point> first_after(Clock::time_point t) {
        std::lock_guard lk(mu);
        for (const auto a : arrivals)
            if (a >= t) return a;
        return std::nullopt;
    }

    void serve(Peer& p) {
        auto login = p.read_login();
        if (!login) return;
        note();
        if (server == Server::Blackhole) {
            p.drain(10s);  // until the client gives up
            return;
        }
        if (!p.send_ready(*login)) return;
        // Answers go out from their own thread, each on its own clock, while commands are read.
        struct Due {
            Clock::time_point at;
            std::vector<std::byte> bytes;
        };
        std::mutex qmu;
        std::condition_variable qcv;
        std::deque<Due> queue;
        bool done = false;
        std::thread responder([&] {
            std::unique_lock lk(qmu);
            for (;;) {
                qcv.wait(lk, [&] { return done || !queue.empty(); });
                if (queue.empty()) return;
                if (qcv.wait_until(lk, queue.front().at, [&] { return done; })) return;
                auto bytes = std::move(queue.front().bytes);
                queue.pop_front();
                lk.unlock();
                (void)p.send(bytes);
                lk.lock();
            }
        });
        std::uint64_t batch_id = 1;
        std::vector<SnapshotOrder> orders{snapshot_order(11)};
        while (auto cmd = p.read_command(10s)) {
            note();
            std::lock_guard lk(qmu);
            if (cmd->kind == kind_of<SnapshotRequest>) {
                if (server == Server::Silent) continue;
                queue.push_back(
                    {Clock::now() + 1s, snapshot_batch(batch_id++, cmd->request_id, orders)});
            } else {
                std::erase_if(orders,
                              [&](const SnapshotOrder& o) { return o.order_id == cmd->order_id; });
                queue.push_back(
                    {Clock::now(), batch(batch_id++,
                                         {order_report(cmd->order_id, order_status::kCancelled,
                                                       cmd->account_slot),
                                          account()},
                                         cmd->request_id, cmd->account_slot)});
            }
            qcv.notify_all();
        }
        {
            std::lock_guard lk(qmu);
            done = true;
        }
        qcv.notify_all();
        responder.join();
    }

    const Server server;
    std::mutex mu;
    std::vector<Clock::time_point> arrivals;
};

struct KillTiming {
    std::optional<Clock::duration> first_byte;  // "k" to the kill's first byte at the server
    Clock::duration outcome{};                  // "k" to its outcome on the events channel
    std::string text;
    std::vector<std::string> logs;
};

// One kill switch on the handler thread, with or without an order-list read under way.
KillTiming kill_once(Server server, bool list_in_flight) {
    TimedBook book(server);
    std::optional<ScriptedIngress> in;
    std::optional<net::RefusingPort> refusing;
    if (server != Server::Refusing)
        in.emplace(book.script());
    else
        refusing.emplace();
    const std::uint16_t port = in ? in->port() : refusing->port();

    auto [events_tx, events_rx] = chan::bounded<DataEvent>(256);
    auto [req_tx, req_rx] = chan::bounded<CancelRequest>(32);
    auto [stop_tx, stop_rx] = chan::bounded<std::monostate>(1);
    auto watch = std::make_shared<OrderWatch>();
    std::thread worker([&, stop = std::move(stop_rx), rx = std::move(req_rx)]() mutable {
        run_cancel_handler(std::move(stop), std::move(rx), session_for(port), events_tx, watch);
    });

    KillTiming t;
    const auto wait_for = [](auto&& ready) {
        const auto end = Clock::now() + 10s;
        while (!ready() && Clock::now() < end)
            std::this_thread::sleep_for(2ms);
        return ready();
    };
    if (list_in_flight) {
        watch->show(kBook);
        // In the read: the login (blackhole) or the list's snapshot request was received;
        // against a refusing server the reads fail and back off.
        const std::size_t seen = server == Server::Blackhole ? 1 : 2;
        if (server != Server::Refusing) {
            EXPECT_TRUE(wait_for([&] { return book.arrived() >= seen; }));
        }
        std::this_thread::sleep_for(200ms);
    }
    const auto k = Clock::now();
    EXPECT_TRUE(req_tx.send(CancelRequest{kBook, 1}));
    for (;;) {
        auto [e, why] = events_rx.recv_until(k + 15s);
        if (!e) {
            ADD_FAILURE() << "no outcome";
            break;
        }
        if (auto* l = std::get_if<ev::Log>(&*e)) t.logs.push_back(l->text);
        if (auto* s = std::get_if<ev::Status>(&*e); s && s->kill_done == 1u) {
            t.outcome = Clock::now() - k;
            t.text = s->text;
            break;
        }
    }
    if (const auto first = book.first_after(k)) t.first_byte = *first - k;
    stop_tx.reset();
    worker.join();
    return t;
}

TEST(KillFirst, AKillSwitchDuringAnOrderListReadGoesAtOnce) {
    struct Row {
        const char* what;
        Server server;
        std::string outcome;  // how the text starts
    };
    const Row rows[] = {
        {"silent", Server::Silent,
         "Cancellation stopped; inspect unconfirmed outcomes: snapshot unconfirmed: timed out"},
        {"slow", Server::Slow, "1 cancellations confirmed (asset 7)"},
        {"blackhole", Server::Blackhole,
         "Cancel connection failed (asset 7): TradingReady deadline"},
        {"refusing", Server::Refusing, "Cancel connection failed (asset 7): Connection refused"},
    };
    // Every row and both cases at once: each waits on its own server's clock.
    std::vector<std::pair<KillTiming, KillTiming>> got(std::size(rows));
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        runs.emplace_back([&, i] { got[i].first = kill_once(rows[i].server, false); });
        runs.emplace_back([&, i] { got[i].second = kill_once(rows[i].server, true); });
    }
    for (auto& r : runs)
        r.join();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].what);
        const auto& [alone, during] = got[i];
        EXPECT_TRUE(alone.text.starts_with(rows[i].outcome)) << alone.text;
        EXPECT_TRUE(during.text.starts_with(rows[i].outcome)) << during.text;
        // Room for a loaded machine; what is ruled out is waiting out the list read (3 to
        // 5 s) before the kill switch starts.
        EXPECT_LT(during.outcome, alone.outcome + 1500ms)
            << "alone " << alone.outcome / 1ms << " ms, during a list read " << during.outcome / 1ms
            << " ms";
        if (rows[i].server != Server::Refusing) {
            ASSERT_TRUE(during.first_byte);
            EXPECT_LT(*during.first_byte, 1s) << *during.first_byte / 1ms << " ms";
        }
        for (const auto& line : during.logs)
            EXPECT_EQ(line.find("correlation mismatch"), std::string::npos) << line;
    }
}

// A full events channel holds the outcome back until there is room; it is never dropped.
TEST(KillFirst, TheOutcomeWaitsForRoomInAFullEventsChannel) {
    TimedBook book(Server::Slow);
    ScriptedIngress in(book.script());
    auto [tx, rx] = chan::bounded<DataEvent>(4);
    CancelHandler handler(session_for(in.port()), tx);
    std::atomic<bool> consumer_started{false};
    std::vector<std::string> statuses;
    std::thread consumer([&] {
        // Fills up while the kill switch runs, then reads only once the outcome must wait.
        while (tx.size() < tx.capacity())
            std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(300ms);
        consumer_started = true;
        const auto end = Clock::now() + 10s;
        while (Clock::now() < end) {
            auto e = rx.recv_until(Clock::now() + 50ms).first;
            if (!e) {
                if (!statuses.empty()) break;
                continue;
            }
            if (auto* s = std::get_if<ev::Status>(&*e)) statuses.push_back(s->text);
        }
    });
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(tx.send(ev::Log{LogLevel::Info, "filler"}));
    handler.handle(CancelRequest{kBook, 3});
    consumer.join();
    EXPECT_TRUE(consumer_started);
    EXPECT_EQ(statuses, std::vector<std::string>{"1 cancellations confirmed (asset 7)"});
}

}  // namespace
}  // namespace zx::tui
