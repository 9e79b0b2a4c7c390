/*
 * Runs the cancel handler, its thread, the list pacing and the order watch against a scripted
 * trading server on a local port. FakeBook holds the server's side of a book and supplies the
 * script that ScriptedIngress runs for a connection; a test calls the handler, drains the event
 * channel into Seen, then checks the recorded commands and the number of accepted connections. The
 * book's orders and mode outlive a connection, so a reconnecting client finds what the last one
 * left. The script points back at its book, so the book has to be declared before the ingress. The
 * pace and watch tests at the end use no server, and the pace tests pass in their own times.
 */
#include "client-tui/data/cancel_handler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "tests/client-api/trading/scripted_ingress.hpp"

namespace zx::tui {
namespace {

using namespace api::trading;
using namespace api::trading::testing;
using namespace std::chrono_literals;

// The ingress of one book with the user's resting orders, shared by every connection.
struct FakeBook {
    // The mode belongs to the book, not to a connection. CloseAfterRequest and DropSnapshot act
    // once: serve() sets the mode back to Confirm before it ends the connection, so the client's
    // next connection is answered normally.
    enum class Mode {
        Confirm,            // cancels and confirms every cancel
        Reject,             // refuses every cancel
        AnswerFirstOnly,    // cancels everything but answers only a connection's first cancel
        ForeignReport,      // answers a cancel with a report of another user
        CloseAfterRequest,  // ends the connection after answering a snapshot
        Slow,               // confirms every cancel, each 2.5 s late
        DropSnapshot,       // ends the connection at the first snapshot request, unanswered
    };

    // The account slot is derived from the id so that orders differ in it: 11 gets slot 2, 12 slot
    // 0 and 13 slot 1. A cancel that took its slot from anywhere but the snapshot would show up.
    explicit FakeBook(Mode m, std::vector<std::uint64_t> ids = {}) : mode(m) {
        for (auto id : ids)
            orders.push_back(snapshot_order(id, id % 3));
    }

    // The returned script holds a plain pointer to this book, so the book must outlive the ingress
    // that runs it. The count in ended goes up after serve() returns, whichever way it returned.
    ScriptedIngress::Script script() {
        return [this](Peer& p, int) {
            serve(p);
            ++ended;
        };
    }

    // Answers one connection until the login fails, a send in the snapshot branch fails, a
    // one-shot mode ends it, or read_command yields nothing. A command that is not a snapshot
    // request is handled as a cancel.
    void serve(Peer& p) {
        if (!p.accept_login()) return;
        // Batch ids start at 1 on each connection and have to run on without a gap between answers
        // and extra batches, which is why the hooks take the counter by reference.
        std::uint64_t batch_id = 1;
        int cancels = 0;
        while (auto cmd = p.read_command(10s)) {
            // Taken only after a command has arrived, so a test can change the orders while the
            // server waits for the next one. It is held through the whole answer, the sleep of
            // Slow included, and the hooks run under it, so a hook must not lock mu again.
            std::lock_guard lk(mu);
            if (cmd->kind == kind_of<SnapshotRequest>) {
                if (mode == Mode::DropSnapshot) {
                    mode = Mode::Confirm;
                    return;
                }
                if (before_snapshot) {
                    // The hook is called once, before the loop, and cleared only after its batches
                    // went out. They precede the snapshot answer, so the client has to read past
                    // them to find it.
                    for (const auto& b : before_snapshot(batch_id))
                        if (!p.send(b)) return;
                    before_snapshot = nullptr;
                }
                // The answer is built before after_snapshot runs, so orders which that hook puts
                // in the book first appear in the next snapshot.
                if (!p.send(snapshot_batch(batch_id++, cmd->request_id, orders))) return;
                if (after_snapshot) {
                    for (const auto& b : after_snapshot(batch_id))
                        if (!p.send(b)) return;
                    // Only this hook is cleared here. A before_snapshot that the hook has just
                    // installed stays in place for the next request.
                    after_snapshot = nullptr;
                }
                if (mode == Mode::CloseAfterRequest) {
                    mode = Mode::Confirm;
                    return;
                }
                continue;
            }
            // Counted per connection: in AnswerFirstOnly, a client that reconnects gets its first
            // cancel answered again.
            const bool first = cancels++ == 0;
            // A refused order stays in the book, so a later snapshot lists it again.
            if (mode == Mode::Reject) {
                p.send(batch(batch_id++, {rejection(cmd->request_id, cmd->account_slot, 17)},
                             cmd->request_id, cmd->account_slot));
                continue;
            }
            // The order leaves the book before it is decided whether to answer. In AnswerFirstOnly
            // an unanswered cancel has therefore still taken effect, which is the case the client
            // cannot tell from a lost one.
            std::erase_if(orders,
                          [&](const SnapshotOrder& o) { return o.order_id == cmd->order_id; });
            if (mode == Mode::AnswerFirstOnly && !first) continue;
            if (mode == Mode::Slow) std::this_thread::sleep_for(2500ms);
            OrderReport done =
                order_report(cmd->order_id, order_status::kCancelled, cmd->account_slot);
            // Only the user id is changed; order id, request id and slot still match the cancel,
            // so nothing but the ownership check can turn this report down.
            if (mode == Mode::ForeignReport) done.user_id = kUser + 1;
            p.send(batch(batch_id++, {done, account()}, cmd->request_id, cmd->account_slot));
        }
    }

    // Held by serve() while it handles a command. A test that changes the orders while the server
    // is running takes it too.
    std::mutex mu;
    std::atomic<int> ended{0};  // connections the server has finished with
    Mode mode;
    std::vector<SnapshotOrder> orders;
    // Extra batches sent right before or after the next snapshot answer, given the next
    // batch id.
    std::function<std::vector<std::vector<std::byte>>(std::uint64_t&)> before_snapshot;
    std::function<std::vector<std::vector<std::byte>>(std::uint64_t&)> after_snapshot;
};

// Events sorted by kind. The order within a kind is kept, the order between kinds is lost;
// statuses and tones grow together, so the same index belongs to the same event.
struct Seen {
    std::vector<std::pair<LogLevel, std::string>> logs;
    std::vector<std::string> statuses;
    std::vector<Tone> tones;
    std::vector<ev::OrderSnapshot> lists;
    std::vector<ev::OrderSnapshotFailed> failed_lists;
};

// Takes what is queued now and does not wait. The events are removed, so a second call returns
// only what was published since; with a handler thread, join it first to get a complete picture.
Seen drain(chan::Receiver<DataEvent>& rx) {
    Seen s;
    while (auto e = rx.try_recv().first) {
        if (auto* l = std::get_if<ev::Log>(&*e)) s.logs.emplace_back(l->level, l->text);
        if (auto* st = std::get_if<ev::Status>(&*e)) {
            s.statuses.push_back(st->text);
            s.tones.push_back(st->tone);
        }
        if (auto* l = std::get_if<ev::OrderSnapshot>(&*e)) s.lists.push_back(*l);
        if (auto* f = std::get_if<ev::OrderSnapshotFailed>(&*e)) s.failed_lists.push_back(*f);
    }
    return s;
}

// No connection carried a command twice: every request id and every cancelled order appears
// at most once in the bytes each connection received.
void expect_no_resend(const ScriptedIngress& in) {
    for (const auto& stream : in.received()) {
        // Fresh sets for each connection, because request ids may start over on a new one. A
        // cancel repeated over two connections is not caught here; cancels_per_order() covers that
        // where a test needs it.
        std::set<std::uint64_t> ids, orders;
        // The stream begins with the login, which is not a command. From there each command is a
        // 24-byte header plus the payload length read from it, so a payload of 16 bytes would move
        // the offset by 40.
        std::size_t off = kTradingLoginSize;
        while (off + 24 <= stream.size()) {
            const auto len = api::wire::load<std::uint32_t>(stream.data() + off, 4);
            // A command cut off by the end of the connection is not counted.
            if (off + 24 + len > stream.size()) break;
            auto cmd = decode_command(std::span(stream).subspan(off, 24 + len));
            // A failed ASSERT returns from this helper only; the calling test carries on, though
            // it is marked as failed.
            ASSERT_TRUE(cmd) << "unexpected bytes at " << off;
            EXPECT_TRUE(ids.insert(cmd->request_id).second) << "request " << cmd->request_id;
            if (cmd->kind == kind_of<CancelOrder>) {
                EXPECT_TRUE(orders.insert(cmd->order_id).second) << "order " << cmd->order_id;
            }
            off += 24 + len;
        }
    }
}

using Pair = std::pair<LogLevel, std::string>;

// Each row starts with a new book, server and handler and sets either status, for a success, or
// error, for a failure. The second handle() call then shows by the number of accepted connections
// whether the first one was kept.
TEST(CancelHandler, OutcomesOfOneRequest) {
    struct Row {
        const char* what;
        FakeBook::Mode mode;
        std::vector<std::uint64_t> orders;
        std::optional<std::string> status;
        std::optional<std::string> error;
    };
    const std::string stopped = "Cancellation stopped; inspect unconfirmed outcomes: ";
    // In the row with one answer, 11 is confirmed, 12 gets none and times out, and 13 is not sent
    // at all: the handler works in order and stops at the first cancel without a confirmation.
    const Row rows[] = {
        {"no open orders", FakeBook::Mode::Confirm, {}, "0 cancellations confirmed (asset 7)", {}},
        {"three confirmed",
         FakeBook::Mode::Confirm,
         {11, 12, 13},
         "3 cancellations confirmed (asset 7)",
         {}},
        {"rejected",
         FakeBook::Mode::Reject,
         {11, 12},
         {},
         stopped + "0 confirmed; order 11 rejected reason=17"},
        {"first of three confirmed",
         FakeBook::Mode::AnswerFirstOnly,
         {11, 12, 13},
         {},
         stopped + "1 confirmed; cancel 12 unconfirmed: timed out"},
        {"report of another user",
         FakeBook::Mode::ForeignReport,
         {11},
         {},
         stopped +
             "0 confirmed; cancel 11 unconfirmed: result queue closed: private report escaped "
             "connection scope"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        FakeBook book(r.mode, r.orders);
        ScriptedIngress in(book.script());
        auto [tx, rx] = chan::bounded<DataEvent>(64);
        {
            // The handler lives in an inner block, so it is gone before the recorded commands are
            // read and can add nothing to them.
            CancelHandler handler(session_for(in.port()), tx);
            handler.handle(kBook);
            const Seen seen = drain(rx);
            ASSERT_FALSE(seen.logs.empty());
            EXPECT_EQ(seen.logs.front(),
                      Pair(LogLevel::Info, "Cancel connection established (asset 7)"));
            if (r.status) {
                EXPECT_EQ(seen.statuses, std::vector<std::string>{*r.status});
                EXPECT_EQ(seen.tones, std::vector<Tone>{Tone::Info});
                EXPECT_EQ(seen.logs.size(), 1u);
            } else {
                // A failure is seen on every screen too: the same text as the log line.
                EXPECT_EQ(seen.statuses, std::vector<std::string>{*r.error});
                EXPECT_EQ(seen.tones, std::vector<Tone>{Tone::Error});
                ASSERT_EQ(seen.logs.size(), 2u);
                EXPECT_EQ(seen.logs[1], Pair(LogLevel::Err, *r.error));
            }

            // A failed cancellation discards its connection; a good one keeps it.
            handler.handle(kBook);
            EXPECT_EQ(in.accepts(), r.status ? 1 : 2);
        }
        expect_no_resend(in);
        if (r.mode == FakeBook::Mode::AnswerFirstOnly) {
            // The unconfirmed cancel of 12 is not repeated; the next request only finds 13.
            EXPECT_EQ(in.cancels_per_order(),
                      (std::map<std::uint64_t, int>{{11, 1}, {12, 1}, {13, 1}}));
        }
        const auto cmds = in.commands();
        ASSERT_FALSE(cmds.empty());
        EXPECT_EQ(cmds.front().kind, kind_of<SnapshotRequest>);
        for (const auto& c : cmds) {
            if (c.kind == kind_of<CancelOrder>) {
                EXPECT_EQ(c.account_slot, c.order_id % 3) << "slot from the snapshot";
            }
        }
    }
}

// The asset is checked against the session before connecting: the error is the only log line,
// without an "established" before it, and the server accepts nothing.
TEST(CancelHandler, UnadvertisedBookOpensNoSocket) {
    FakeBook book(FakeBook::Mode::Confirm);
    ScriptedIngress in(book.script());
    auto [tx, rx] = chan::bounded<DataEvent>(64);
    CancelHandler handler(session_for(in.port()), tx);
    handler.handle(8);
    const Seen seen = drain(rx);
    EXPECT_EQ(
        seen.logs,
        (std::vector<Pair>{{LogLevel::Err,
                            "Cancel connection failed (asset 8): book is not advertised by this "
                            "session's runtime"}}));
    EXPECT_EQ(in.accepts(), 0);
}

TEST(CancelHandler, OrdinaryTrafficDoesNotBreakTheNextRequest) {
    FakeBook book(FakeBook::Mode::Confirm);
    std::atomic<bool> flooded{false};
    // Moves the caller's counter on by 200. Here the first snapshot answer is batch 1, the flood
    // behind it 2 to 201, the flood before the next answer 202 to 401, and that answer 402.
    auto flood = [](std::uint64_t& id) {
        std::vector<std::vector<std::byte>> out;
        for (int i = 0; i < 200; ++i)
            out.push_back(batch(id++, {account(i)}));
        return out;
    };
    // Runs inside serve() with mu held, so it may write the book without locking. The first
    // answer, with no orders, is already out, hence the first status of 0 and the second of 2.
    book.after_snapshot = [&](std::uint64_t& id) {
        // Orders the user placed meanwhile; the next request must cancel them.
        book.orders = {snapshot_order(21, 1), snapshot_order(22, 2)};
        // The next snapshot answer comes behind another flood, while the handler waits.
        book.before_snapshot = flood;
        // Set before the batches are sent, so seeing it true does not mean they have arrived; the
        // sleep further down gives them time.
        flooded = true;
        return flood(id);
    };
    ScriptedIngress in(book.script());
    auto [tx, rx] = chan::bounded<DataEvent>(64);
    CancelHandler handler(session_for(in.port()), tx);
    handler.handle(kBook);
    for (int i = 0; i < 300 && !flooded; ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(flooded);
    std::this_thread::sleep_for(200ms);  // the flood reaches the idle connection
    handler.handle(kBook);

    const Seen seen = drain(rx);
    EXPECT_EQ(seen.statuses, (std::vector<std::string>{"0 cancellations confirmed (asset 7)",
                                                       "2 cancellations confirmed (asset 7)"}));
    EXPECT_EQ(seen.logs.size(), 1u);
    EXPECT_EQ(in.accepts(), 1);
    std::vector<std::uint64_t> ids;
    for (const auto& c : in.commands())
        ids.push_back(c.request_id);
    // Id 1 is the first snapshot request, 2 the second, and 3 and 4 are the cancels of 21 and 22.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 3, 4}))
        << "ids continue on the kept connection";
    expect_no_resend(in);
}

TEST(CancelHandler, AConnectionThatStoppedBetweenRequestsIsReplacedBeforeAnythingIsSent) {
    FakeBook book(FakeBook::Mode::CloseAfterRequest);
    ScriptedIngress in(book.script());
    auto [tx, rx] = chan::bounded<DataEvent>(64);
    CancelHandler handler(session_for(in.port()), tx);
    handler.handle(kBook);
    // Waits at most 3 s for the server to finish with the first connection. The count rises before
    // the socket is closed, so the close needs the extra pause that follows.
    for (int i = 0; i < 300 && book.ended == 0; ++i)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);  // the server's close reaches the idle connection
    {
        std::lock_guard lk(book.mu);
        // The mode went back to Confirm when the first connection ended, so the cancel of 31 on
        // the new connection is confirmed. The old connection saw one snapshot request and no
        // cancel.
        book.orders = {snapshot_order(31)};
    }
    handler.handle(kBook);

    const Seen seen = drain(rx);
    EXPECT_EQ(seen.statuses, (std::vector<std::string>{"0 cancellations confirmed (asset 7)",
                                                       "1 cancellations confirmed (asset 7)"}));
    EXPECT_EQ(seen.logs,
              (std::vector<Pair>{{LogLevel::Info, "Cancel connection established (asset 7)"},
                                 {LogLevel::Warn,
                                  "Cancel connection stopped (asset 7): trading EOF; "
                                  "incomplete/unobserved results remain unknown; reconnecting"},
                                 {LogLevel::Info, "Cancel connection established (asset 7)"}}));
    EXPECT_EQ(in.accepts(), 2);
    expect_no_resend(in);
}

// The request is queued before the thread exists, and the thread pauses 100 ms so that the stop is
// normally signalled as well before the handler looks. With both ready the stop must win: no
// connection, no status.
TEST(CancelHandlerThread, EndsAtTheStopSignalEvenWithRequestsWaiting) {
    FakeBook book(FakeBook::Mode::Confirm);
    ScriptedIngress in(book.script());
    auto [events_tx, events_rx] = chan::bounded<DataEvent>(64);
    auto [req_tx, req_rx] = chan::bounded<CancelRequest>(32);
    auto [stop_tx, stop_rx] = chan::bounded<std::monostate>(1);

    ASSERT_TRUE(req_tx.send(CancelRequest{kBook}));
    std::thread worker([&, stop = std::move(stop_rx), rx = std::move(req_rx)]() mutable {
        std::this_thread::sleep_for(100ms);
        run_cancel_handler(std::move(stop), std::move(rx), session_for(in.port()), events_tx);
    });
    // Dropping the only sender is the stop signal here; no message is sent.
    stop_tx.reset();
    worker.join();
    EXPECT_EQ(in.accepts(), 0);
    EXPECT_TRUE(drain(events_rx).statuses.empty());
}

// With nobody left to send requests, the thread waits on the stop alone, and a stop sent as
// a message (the sender kept) ends it as surely as a dropped sender.
TEST(CancelHandlerThread, WithoutRequestersAStopMessageEndsIt) {
    auto [events_tx, events_rx] = chan::bounded<DataEvent>(64);
    auto [req_tx, req_rx] = chan::bounded<CancelRequest>(1);
    auto [stop_tx, stop_rx] = chan::bounded<std::monostate>(1);
    // Drops the only request sender, which leaves the handler with a closed request queue and a
    // stop still open.
    req_tx.reset();
    std::atomic<bool> ended{false};
    std::thread worker([&, stop = std::move(stop_rx), rx = std::move(req_rx)]() mutable {
        // Port 1 is just a placeholder to build the session with; no request arrives that would
        // make the handler connect.
        run_cancel_handler(std::move(stop), std::move(rx), session_for(1), events_tx);
        ended.store(true);
    });
    std::this_thread::sleep_for(150ms);  // into the wait on the stop alone
    ASSERT_TRUE(stop_tx.send(std::monostate{}));
    const auto end = std::chrono::steady_clock::now() + 5s;
    // Waits with a limit instead of joining at once, so a lost stop message fails the expectation
    // and does not hang the test. Dropping the sender afterwards ends the thread in that case too.
    while (!ended.load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(ended.load()) << "a stop message taken by the wait was lost";
    stop_tx.reset();
    worker.join();
}

// The cancel handler thread with two requests for the book queued; stop() signals the stop
// and joins it.
struct HandlerWithTwoRequests {
    // Both requests are queued before the thread starts. The request sender is local and dropped
    // when the constructor returns, so the handler must still work off what is queued after its
    // requesters are gone. The thread uses the ingress by reference, so the ingress has to outlive
    // this object.
    explicit HandlerWithTwoRequests(ScriptedIngress& in) {
        auto [events_tx, rx] = chan::bounded<DataEvent>(64);
        events_rx = std::move(rx);
        auto [req_tx, req_rx] = chan::bounded<CancelRequest>(32);
        auto [tx, stop_rx] = chan::bounded<std::monostate>(1);
        stop_tx = std::move(tx);
        EXPECT_TRUE(req_tx.send(CancelRequest{kBook}));
        EXPECT_TRUE(req_tx.send(CancelRequest{kBook}));
        worker = std::thread([&in, events = std::move(events_tx), stop = std::move(stop_rx),
                              rx = std::move(req_rx)]() mutable {
            run_cancel_handler(std::move(stop), std::move(rx), session_for(in.port()),
                               std::move(events));
        });
    }
    ~HandlerWithTwoRequests() { stop(); }
    // May be called more than once: a test calls it to get the final events and the destructor
    // calls it again, where joinable() is false and the join is skipped.
    void stop() {
        stop_tx.reset();
        if (worker.joinable()) worker.join();
    }

    chan::Receiver<DataEvent> events_rx;
    chan::Sender<std::monostate> stop_tx;
    std::thread worker;
};

// Quitting while cancels await a slow server: the handler sends nothing more, ends at its next
// step, and names the cancel that stays unconfirmed. Nothing is ever resent.
TEST(CancelHandlerThread, AStopWhileCancelsAwaitTheirAnswersSendsNothingMore) {
    // An answer takes 2.5 s, so once the server has recorded the cancel of 51 there is ample time
    // to stop the handler while it still waits. The cancels of 52 to 54 must then not go out.
    FakeBook book(FakeBook::Mode::Slow, {51, 52, 53, 54});
    ScriptedIngress in(book.script());
    HandlerWithTwoRequests handler(in);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (in.cancels_per_order().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(5ms);
    ASSERT_FALSE(in.cancels_per_order().empty());
    handler.stop();

    EXPECT_EQ(in.cancels_per_order(), (std::map<std::uint64_t, int>{{51, 1}}));
    const Seen seen = drain(handler.events_rx);
    ASSERT_FALSE(seen.logs.empty());
    // No count of confirmations: only the failure, as the log line says it.
    EXPECT_EQ(seen.statuses, std::vector<std::string>{seen.logs.back().second});
    EXPECT_EQ(seen.logs.back(),
              Pair(LogLevel::Err,
                   "Cancellation stopped; inspect unconfirmed outcomes: 0 confirmed; cancel 51 "
                   "unconfirmed: the client is shutting down"));
    EXPECT_EQ(in.accepts(), 1) << "the second request is not started";
}

// The first request cancels 41 and the second finds an empty book, so the counts 1 and 0, in this
// order, show that both ran one after the other on one connection.
TEST(CancelHandlerThread, HandlesQueuedRequestsUntilStopped) {
    FakeBook book(FakeBook::Mode::Confirm, {41});
    ScriptedIngress in(book.script());
    HandlerWithTwoRequests handler(in);
    std::vector<std::string> statuses;
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (statuses.size() < 2 && std::chrono::steady_clock::now() < end) {
        if (auto e = handler.events_rx.recv_timeout(100ms).first) {
            if (auto* s = std::get_if<ev::Status>(&*e)) statuses.push_back(s->text);
        }
    }
    handler.stop();
    EXPECT_EQ(statuses, (std::vector<std::string>{"1 cancellations confirmed (asset 7)",
                                                  "0 cancellations confirmed (asset 7)"}));
    EXPECT_EQ(in.accepts(), 1);
}

std::vector<std::uint64_t> ids_of(const std::vector<OwnOrder>& orders) {
    std::vector<std::uint64_t> ids;
    for (const auto& o : orders)
        ids.push_back(o.order_id);
    return ids;
}

// Reading the list twice must send two snapshot requests and no cancel. Side, executed quantity
// and time are set on order 12 only, so a dropped or swapped field shows as a difference between
// the two expected rows.
TEST(OrderLists, OnlySnapshotRequestsGoOutAndTheOrdersReachTheDashboard) {
    FakeBook book(FakeBook::Mode::Confirm, {11, 12});
    book.orders[1].cum_quantity = 4;
    book.orders[1].ts_ns = 1'700'000'000'000'000'000;
    book.orders[1].side = 1;
    ScriptedIngress in(book.script());
    auto [tx, rx] = chan::bounded<DataEvent>(64);
    {
        CancelHandler handler(session_for(in.port()), tx);
        handler.list_orders(kBook);
        handler.list_orders(kBook);
        Seen seen = drain(rx);
        ASSERT_EQ(seen.lists.size(), 2u);
        EXPECT_EQ(seen.lists[0].asset_id, kBook);
        EXPECT_EQ(seen.lists[0].orders,
                  (std::vector<OwnOrder>{{11, 0, 1'010'000, 3, 0, 0},
                                         {12, 1, 1'010'000, 3, 4, 1'700'000'000'000'000'000}}));
        // The time a list was taken has to come from the wall clock, in nanoseconds since the
        // epoch, to be comparable with the orders' own times.
        EXPECT_GT(seen.lists[0].taken_wall_ns, 1'700'000'000'000'000'000u);
        EXPECT_TRUE(seen.failed_lists.empty());
        EXPECT_TRUE(seen.statuses.empty()) << "a list is no kill switch";
        for (const auto& c : in.commands())
            EXPECT_EQ(c.kind, kind_of<SnapshotRequest>);
        EXPECT_EQ(in.accepts(), 1) << "lists share the asset's connection";

        // A kill switch leaves the list with what it could not cancel: here nothing.
        handler.handle(kBook);
        // handle() publishes a list as well as its status, taken after the cancels, so the screen
        // does not go on showing orders that are gone.
        seen = drain(rx);
        ASSERT_EQ(seen.lists.size(), 1u);
        EXPECT_TRUE(seen.lists[0].orders.empty());
        EXPECT_EQ(seen.statuses, std::vector<std::string>{"2 cancellations confirmed (asset 7)"});
    }
    expect_no_resend(in);
}

// A failed list says why in words, once until the list works again, and the next read opens
// a new connection.
TEST(OrderLists, AFailedListSaysWhyOnceAndTheNextOneOpensANewConnection) {
    // DropSnapshot ends only the first connection. The second read therefore connects again, gets
    // order 11 and logs that the list is back.
    FakeBook book(FakeBook::Mode::DropSnapshot, {11});
    ScriptedIngress in(book.script());
    auto [tx, rx] = chan::bounded<DataEvent>(64);
    CancelHandler handler(session_for(in.port()), tx);
    handler.list_orders(kBook);
    Seen seen = drain(rx);
    ASSERT_EQ(seen.failed_lists.size(), 1u);
    EXPECT_EQ(seen.failed_lists[0].reason, "the connection to the trading server broke");
    EXPECT_EQ(seen.logs, (std::vector<Pair>{{LogLevel::Warn,
                                             "Order list unavailable (#7): the connection to the "
                                             "trading server broke"}}))
        << "no word of a cancel";
    EXPECT_TRUE(seen.statuses.empty());

    handler.list_orders(kBook);
    seen = drain(rx);
    ASSERT_EQ(seen.lists.size(), 1u);
    EXPECT_EQ(ids_of(seen.lists[0].orders), std::vector<std::uint64_t>{11});
    EXPECT_EQ(seen.logs, (std::vector<Pair>{{LogLevel::Info, "Order list available again (#7)"}}));
    EXPECT_EQ(in.accepts(), 2);

    // A book that cannot be reached says so in the panel, and once in the log.
    handler.list_orders(8);
    handler.list_orders(8);
    seen = drain(rx);
    // Each failed read sends its event, so the panel is kept up to date, while the log gets one
    // line for the two.
    ASSERT_EQ(seen.failed_lists.size(), 2u);
    EXPECT_EQ(seen.failed_lists[0].reason, "this runtime has no trading server for the asset");
    EXPECT_EQ(seen.logs.size(), 1u);
    EXPECT_TRUE(seen.statuses.empty());
}

// The server refuses the list's request: that is said at once, as a refusal, not as a time-out.
TEST(OrderLists, ARefusedListSaysRefusedAtOnce) {
    FakeBook book(FakeBook::Mode::Confirm, {11});
    // The refusal names request 1, the first id on a new connection, and goes out ahead of the
    // ordinary snapshot answer, so the handler has to act on the first reply that matches its
    // request.
    book.before_snapshot = [](std::uint64_t& id) {
        return std::vector<std::vector<std::byte>>{batch(id++, {rejection(1, 0, 9)}, 1, 0)};
    };
    ScriptedIngress in(book.script());
    auto [tx, rx] = chan::bounded<DataEvent>(64);
    CancelHandler handler(session_for(in.port()), tx);
    const auto t0 = std::chrono::steady_clock::now();
    handler.list_orders(kBook);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s) << "not after the 3 s wait";
    const Seen seen = drain(rx);
    ASSERT_EQ(seen.failed_lists.size(), 1u);
    EXPECT_EQ(seen.failed_lists[0].reason, "the trading server refused the request (reason=9)");
}

// A connection nothing needs is closed after a minute; the one whose orders the screen lists
// stays.
TEST(OrderLists, IdleConnectionsCloseAfterAMinuteUnlessOnScreen) {
    FakeBook book(FakeBook::Mode::Confirm, {11});
    ScriptedIngress in(book.script());
    auto [tx, rx] = chan::bounded<DataEvent>(64);
    auto watch = std::make_shared<OrderWatch>();
    CancelHandler handler(session_for(in.port()), tx, {}, watch);
    handler.list_orders(kBook);
    ASSERT_TRUE(handler.connected(kBook));
    // Read after the list, so the connection's last use is not later than this. From here the test
    // passes in later times and need not wait a minute.
    auto now = std::chrono::steady_clock::now();
    watch->show(kBook);
    handler.close_idle(now + 61s);
    EXPECT_TRUE(handler.connected(kBook)) << "its orders are on screen";
    now += 61s;  // the screen's need counts as a use
    watch->show(0);
    // The check at 61 s found the asset on screen and renewed its last use to that moment, so the
    // minute starts there. At 59 s more the connection stays, and at exactly 60 s it closes.
    EXPECT_EQ(handler.next_due(), now + 60s);
    handler.close_idle(now + 59s);
    EXPECT_TRUE(handler.connected(kBook));
    handler.close_idle(now + 60s);
    EXPECT_FALSE(handler.connected(kBook));
    EXPECT_EQ(handler.next_due(), std::nullopt) << "nothing left to close";
}

// The handler thread with an order watch: whatever asks for lists, and however often, an
// asset is read at most once per 2 s, and never between the cancels of a kill switch.
TEST(OrderListsThread, ListsArePacedAndNeverComeBetweenTheCancelsOfAKillSwitch) {
    // Two slow cancels take about 5 s, so the 6 s of asking below cover both of them and leave
    // time for another list.
    FakeBook book(FakeBook::Mode::Slow, {51, 52});
    ScriptedIngress in(book.script());
    auto [events_tx, events_rx] = chan::bounded<DataEvent>(4096);
    auto [req_tx, req_rx] = chan::bounded<CancelRequest>(32);
    auto [stop_tx, stop_rx] = chan::bounded<std::monostate>(1);
    auto watch = std::make_shared<OrderWatch>();

    const auto start = std::chrono::steady_clock::now();
    watch->show(kBook);
    std::thread worker([&, stop = std::move(stop_rx), rx = std::move(req_rx)]() mutable {
        run_cancel_handler(std::move(stop), std::move(rx), session_for(in.port()), events_tx,
                           watch);
    });
    // The first list, then the kill switch while fills and "r" keep asking.
    for (int i = 0; i < 300 && in.commands().empty(); ++i)
        std::this_thread::sleep_for(10ms);
    // Sent once the first list request is recorded, so the kill switch comes while the 2 s spacing
    // of the lists is still running.
    ASSERT_TRUE(req_tx.send(CancelRequest{kBook}));
    const auto asking_until = std::chrono::steady_clock::now() + 6s;
    while (std::chrono::steady_clock::now() < asking_until) {
        watch->activity(kBook);
        watch->refresh();
        std::this_thread::sleep_for(20ms);
    }
    stop_tx.reset();
    worker.join();
    const auto elapsed = std::chrono::steady_clock::now() - start;

    const auto cmds = in.commands();
    std::size_t snapshots = 0;
    std::vector<std::size_t> cancel_at;
    for (std::size_t i = 0; i < cmds.size(); ++i) {
        if (cmds[i].kind == kind_of<SnapshotRequest>) ++snapshots;
        if (cmds[i].kind == kind_of<CancelOrder>) cancel_at.push_back(i);
    }
    ASSERT_EQ(cancel_at.size(), 2u);
    // Neighbouring positions in the recorded commands mean that no snapshot request went out
    // between the two cancels.
    EXPECT_EQ(cancel_at[1], cancel_at[0] + 1);
    // The kill switch's own snapshot is never held back; the lists keep their pace.
    ASSERT_GE(cancel_at[0], 1u);
    EXPECT_EQ(cmds[cancel_at[0] - 1].kind, kind_of<SnapshotRequest>);
    const std::size_t lists = snapshots - 1;
    // One list at the start and one for each full 2 s since: after 6.3 s the integer division
    // gives 3, so at most 4 lists.
    EXPECT_LE(lists, static_cast<std::size_t>(elapsed / 2s) + 1) << "over " << elapsed / 1ms;
    EXPECT_GE(lists, 2u) << "the list on opening, and one after the kill switch";
    expect_no_resend(in);
}

// ask() notes a wish, due() names the assets whose time has come without forgetting them, and
// sent() clears the wish and starts the 2 s spacing. So 9 is due at 1999 ms and again at 2 s,
// because nothing was sent for it in between.
TEST(SnapshotPace, RequestsTooSoonWaitTheirTurnAndMerge) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point t0{};
    SnapshotPace pace;
    EXPECT_FALSE(pace.next_due());
    pace.ask(7, t0);
    EXPECT_EQ(pace.due(t0), std::vector<std::uint64_t>{7}) << "a first request goes at once";
    pace.sent(7, t0);
    EXPECT_FALSE(pace.next_due());
    pace.ask(7, t0 + 500ms);
    pace.ask(7, t0 + 1s);
    pace.ask(9, t0 + 1s);
    // Asset 7 has to wait until 2 s after its last send, while 9 was not sent before and is due as
    // soon as asked, at 1 s. next_due() gives the earlier of the two.
    EXPECT_EQ(pace.next_due(), t0 + 1s) << "another asset has its own pace";
    EXPECT_EQ(pace.due(t0 + 1999ms), std::vector<std::uint64_t>{9});
    EXPECT_EQ(pace.due(t0 + 2s), (std::vector<std::uint64_t>{7, 9}));
    pace.sent(7, t0 + 2s);
    pace.sent(9, t0 + 2s);
    EXPECT_FALSE(pace.next_due()) << "the merged requests went out as one";
    pace.ask(7, t0 + 10s);
    EXPECT_EQ(pace.next_due(), t0 + 10s) << "a request long after the last goes at once";
}

// Failing reads back off: 2 s, doubling to 60 s; a read that works, or "r", ends it.
TEST(SnapshotPace, FailuresBackOffUntilAReadWorks) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point t0{};
    SnapshotPace pace;
    std::vector<std::chrono::seconds> waits;
    std::vector<bool> first;
    Clock::time_point t = t0;
    // Each round sends, fails and asks at once, then jumps to the moment the pace allows the next
    // read. The wait doubles from 2 s to 32 s; the next doubling would be 64 s and is held at 60
    // s.
    for (int i = 0; i < 8; ++i) {
        pace.sent(7, t);
        first.push_back(pace.failed(7));
        pace.ask(7, t);
        const auto due = *pace.next_due();
        waits.push_back(std::chrono::duration_cast<std::chrono::seconds>(due - t));
        t = due;
    }
    EXPECT_EQ(waits, (std::vector<std::chrono::seconds>{2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s}));
    EXPECT_EQ(first, (std::vector<bool>{true, false, false, false, false, false, false, false}))
        << "only the first failure is worth a line";
    // Reports whether reads were failing and ends the back-off, so the second call returns false.
    // This lets a caller log the recovery once.
    EXPECT_TRUE(pace.cleared(7)) << "reads were failing";
    EXPECT_FALSE(pace.cleared(7));
    pace.sent(7, t);
    pace.ask(7, t);
    EXPECT_EQ(*pace.next_due() - t, 2s) << "back to the plain spacing";
}

// At most one request is pending, for the asset last shown, and take_request() hands it out and
// clears it. Asset 0 stands for no list on screen, and then activity and refresh leave nothing
// behind.
TEST(OrderWatch, OnlyTheShownAssetIsAskedFor) {
    OrderWatch w;
    w.refresh();
    w.activity(7);
    EXPECT_FALSE(w.take_request()) << "nothing shown";
    w.show(7);
    EXPECT_EQ(w.take_request(), 7u) << "opening the screen asks";
    EXPECT_FALSE(w.take_request());
    w.show(7);
    EXPECT_FALSE(w.take_request()) << "the same screen again asks nothing";
    w.activity(8);
    EXPECT_FALSE(w.take_request()) << "activity on another asset";
    w.activity(7);
    w.refresh();
    EXPECT_EQ(w.take_request(), 7u) << "several asks, one request";
    EXPECT_FALSE(w.take_request());
    w.show(0);
    w.refresh();
    EXPECT_FALSE(w.take_request()) << "left the screen";
}

}  // namespace
}  // namespace zx::tui
