/*
 * Connects the client's trading code to a simulated ingress over loopback and checks logins,
 * snapshots and cancels from both ends. IngressSim builds the accounts, gets three orders resting,
 * opens a session and then starts the ingress, in that order. A test connects with a copy of that
 * session, takes a snapshot to learn the order ids, and sends cancels whose receipts it compares
 * with what is left in DemoAccounts. IngressFlags turn on faults, so the client's reaction to a
 * bad server can be seen too.
 */
#include "sim/trading_ingress.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "client-api/trading/connection.hpp"
#include "sim/runtimes.hpp"

namespace zx::sim {
namespace {

using namespace api::trading;
using namespace std::chrono_literals;

constexpr std::uint64_t kUser = 1001;
constexpr std::uint64_t kBook = 1;

// A simulator with one granted session and resting orders of its user on book 1.
struct IngressSim {
    explicit IngressSim(IngressFlags flags = {}) {
        directory = std::make_shared<Directory>(std::vector<UserAccount>{{"demo", "pw", kUser}},
                                                build_runtimes(PortPlan::from_admin(40000), false));
        const SimRuntime& rt = directory->runtimes().front();
        AccountSettings settings;
        // The accounts trade what the first runtime lists, so that order ids and assets agree with
        // the session handed to the client.
        for (const auto& a : rt.assets)
            settings.assets.push_back(TradedAsset::from(a));
        // No rejections by chance and no taking, so that the steps below build up resting orders.
        settings.reject_percent = 0;
        settings.taker_percent = 0;
        accounts = std::make_shared<DemoAccounts>(settings, 3);
        api::BookSnapshot quote;
        quote.asset_id = kBook;
        quote.bids[0] = {1'240'000, 50};
        quote.asks[0] = {1'260'000, 50};
        accounts->on_book(quote);
        (void)accounts->holdings(kUser);  // opens the account
        // Stops at the three orders the tests count on, or after 200 steps. The time stays the
        // same throughout, so no order ages while the others are being placed.
        for (int i = 0; i < 200 && accounts->resting_orders(kUser, kBook).size() < 3; ++i)
            accounts->step(1'000'000'000'000);

        record =
            directory->open_session(*directory->authenticate("demo", "pw"), kExchangeRuntimeId);
        IngressConfig cfg{0, kExchangeRuntimeId, kBook, flags, 2000ms};
        auto started = TradingIngress::start(cfg, directory, accounts, [](const std::string&) {});
        EXPECT_TRUE(started);
        ingress = std::move(*started);
    }

    // The client's session for this simulator, its book 1 on the ingress under test.
    api::RuntimeSession session() const {
        const SimRuntime& rt = directory->runtimes().front();
        api::RuntimeSession s;
        s.runtime = rt.descriptor;
        s.runtime.books.resize(1);
        s.runtime.books[0].ingress = "127.0.0.1:" + std::to_string(ingress->port());
        s.assets = rt.assets;
        s.token = record.token;
        s.user_id = kUser;
        s.expires_at_unix_ns = record.expires_at_unix_ns;
        return s;
    }

    std::shared_ptr<Directory> directory;
    std::shared_ptr<DemoAccounts> accounts;
    SessionRecord record;
    std::unique_ptr<TradingIngress> ingress;
};

// Subscribes to both queues before any request goes out, so that no answer comes while nobody is
// listening.
TradingConnection connect(const api::RuntimeSession& s) {
    auto c = open_trading_connection(s, kBook);
    EXPECT_TRUE(c) << c.error().to_string();
    c->subscribe(ResultQueue::Snapshots, true);
    c->subscribe(ResultQueue::Receipts, true);
    return std::move(*c);
}

// Also takes the next receipt off the queue, so that the receipt a test reads afterwards answers
// its own cancel. On failure it returns an empty snapshot, which the callers' checks on the orders
// then catch.
ValidatedSnapshot snapshot(TradingConnection& c) {
    auto key = c.admit(SnapshotRequest{});
    EXPECT_TRUE(key);
    auto snap = c.results().snapshots.recv_timeout(3s).first;
    EXPECT_TRUE(snap);
    (void)c.results().receipts.recv_timeout(1s);
    return snap ? std::move(*snap) : ValidatedSnapshot{};
}

TEST(SimTradingIngress, RefusesLoginsOutsideAGrantedSession) {
    IngressSim sim;
    struct Row {
        const char* what;
        std::function<void(api::RuntimeSession&)> change;
    };
    // Each row spoils one part of a session that would otherwise be accepted.
    const Row rows[] = {
        {"unknown token", [](api::RuntimeSession& s) { s.token[0] ^= 1; }},
        {"other boot", [](api::RuntimeSession& s) { s.runtime.target.boot_epoch[3] ^= 1; }},
        {"other runtime", [](api::RuntimeSession& s) { s.runtime.target.runtime_id = 2; }},
        {"other user", [](api::RuntimeSession& s) { s.user_id = kUser + 1; }},
        {"other book", [](api::RuntimeSession& s) { s.runtime.books[0].book_id = 2; }},
    };
    for (const Row& r : rows) {
        auto s = sim.session();
        r.change(s);
        // Read after the change. In the "other book" row the client then asks for book 2, which
        // its session does list, and the refusal has to come from the ingress.
        const std::uint64_t asset = s.runtime.books[0].book_id;
        auto c = open_trading_connection(s, asset);
        ASSERT_FALSE(c) << r.what;
        EXPECT_EQ(c.error().message(), "TradingReady EOF") << r.what;
    }
    const api::trading::LoginRequest login{
        kExchangeRuntimeId, sim.directory->runtimes().front().descriptor.target.boot_epoch, kBook,
        kUser, sim.record.token};
    const IngressConfig cfg{0, kExchangeRuntimeId, kBook, {}, 1000ms};
    // The time is an argument, so expiry can be tested without waiting: the same login passes at 0
    // and is refused at the largest possible time. No value means no objection.
    EXPECT_EQ(ingress_login_refusal(*sim.directory, cfg, login, 0), std::nullopt);
    EXPECT_EQ(ingress_login_refusal(*sim.directory, cfg, login, UINT64_MAX), "session expired");
}

TEST(SimTradingIngress, ListsAndCancelsTheUsersRestingOrders) {
    IngressSim sim;
    const auto resting = sim.accounts->resting_orders(kUser, kBook);
    ASSERT_EQ(resting.size(), 3u);
    auto c = connect(sim.session());

    const auto snap = snapshot(c);
    ASSERT_EQ(snap.orders.size(), 3u);
    for (std::size_t i = 0; i < resting.size(); ++i) {
        EXPECT_EQ(snap.orders[i].order_id, resting[i].order_id);
        EXPECT_EQ(snap.orders[i].price, resting[i].price);
        EXPECT_EQ(snap.orders[i].leaves_quantity, resting[i].quantity);
    }
    // The two are added because a buy freezes cash and a sell freezes units, and the mix of sides
    // isn't fixed.
    EXPECT_GT(snap.frozen_cash + snap.frozen_inventory, 0);

    std::uint64_t last_batch = snap.batch_id;
    for (const auto& o : snap.orders) {
        auto key = c.admit(CancelOrder{o.account_slot, o.order_id});
        ASSERT_TRUE(key);
        auto receipt = c.results().receipts.recv_timeout(3s).first;
        ASSERT_TRUE(receipt) << c.stop_reason().value_or("");
        // Batch ids keep rising over the connection, starting from the snapshot's.
        EXPECT_GT(receipt->batch_id(), last_batch);
        last_batch = receipt->batch_id();
        const auto entries = receipt->reports().decode();
        // A cancel is answered by two entries in one batch: first the report on the order, then
        // the account after its release. The request id ties the report to the cancel that caused
        // it.
        ASSERT_EQ(entries.size(), 2u);
        const auto& report = std::get<OrderReport>(entries[0].body);
        EXPECT_EQ(report.order_id, o.order_id);
        EXPECT_EQ(report.status, order_status::kCancelled);
        EXPECT_EQ(entries[0].meta.request_id, key->request_id);
        EXPECT_TRUE(std::holds_alternative<AccountState>(entries[1].body));
    }
    EXPECT_TRUE(sim.accounts->resting_orders(kUser, kBook).empty());
    const auto after = snapshot(c);
    EXPECT_TRUE(after.orders.empty());
    EXPECT_EQ(after.frozen_cash + after.frozen_inventory, 0);

    // An order that is not resting any more is refused, not confirmed.
    ASSERT_TRUE(c.admit(CancelOrder{0, resting[0].order_id}));
    auto receipt = c.results().receipts.recv_timeout(3s).first;
    ASSERT_TRUE(receipt);
    EXPECT_EQ(std::get<RequestRejection>(receipt->reports().front().decode().body).code,
              kUnknownOrderCode);
    // A refused request concerns that request alone; the connection goes on.
    EXPECT_FALSE(c.stopped());
}

TEST(SimTradingIngress, MisbehavesOnRequest) {
    struct Row {
        const char* what;
        IngressFlags flags;
        const char* stop_reason;  // nullptr: the connection stays up
    };
    const Row rows[] = {
        {"rejects", {.reject_cancels = true}, nullptr},
        {"answers the first only", {.answer_first_cancel = true}, nullptr},
        {"closes mid-batch",
         {.close_mid_batch = true},
         "trading EOF; incomplete/unobserved results remain unknown"},
        {"reports another user",
         {.foreign_report = true},
         "private report escaped connection scope"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A new simulator for each row, since a row's cancels change what is resting.
        IngressSim sim(r.flags);
        auto c = connect(sim.session());
        const auto snap = snapshot(c);
        ASSERT_EQ(snap.orders.size(), 3u);
        ASSERT_TRUE(c.admit(CancelOrder{0, snap.orders[0].order_id}));
        auto first = c.results().receipts.recv_timeout(2s);
        // The client must stop with the expected reason and hand over no receipt, not even part of
        // the damaged answer.
        if (r.stop_reason) {
            EXPECT_FALSE(first.first);
            EXPECT_TRUE(c.stopped());
            EXPECT_EQ(c.stop_reason(), r.stop_reason);
            continue;
        }
        ASSERT_TRUE(first.first);
        const auto body = first.first->reports().front().decode().body;
        if (r.flags.reject_cancels) {
            EXPECT_EQ(std::get<RequestRejection>(body).reason, kCancelRefusedReason);
            // A rejected cancel must leave the order where it was.
            EXPECT_EQ(sim.accounts->resting_orders(kUser, kBook).size(), 3u);
            continue;
        }
        EXPECT_EQ(std::get<OrderReport>(body).status, order_status::kCancelled);
        ASSERT_TRUE(c.admit(CancelOrder{0, snap.orders[1].order_id}));
        // The second cancel is carried out but gets no answer: of three orders one is left, while
        // the client can't tell what became of its request.
        EXPECT_FALSE(c.results().receipts.recv_timeout(500ms).first);
        EXPECT_EQ(sim.accounts->resting_orders(kUser, kBook).size(), 1u) << "done, not answered";
    }
}

// A slow server, for quitting while a kill switch waits on it.
TEST(SimTradingIngress, AnswersCancelsLateOnRequest) {
    IngressSim sim(IngressFlags{.answer_delay = 400ms});
    auto c = connect(sim.session());
    const auto snap = snapshot(c);
    ASSERT_FALSE(snap.orders.empty());
    ASSERT_TRUE(c.admit(CancelOrder{0, snap.orders[0].order_id}));
    // 100 ms is well inside the 400 ms delay, so a receipt here would mean that the delay was not
    // applied. The long wait that follows allows for a slow machine.
    EXPECT_FALSE(c.results().receipts.recv_timeout(100ms).first) << "not before the delay";
    auto late = c.results().receipts.recv_timeout(10s).first;
    ASSERT_TRUE(late);
    EXPECT_EQ(std::get<OrderReport>(late->reports().front().decode().body).status,
              order_status::kCancelled);
}

}  // namespace
}  // namespace zx::sim
