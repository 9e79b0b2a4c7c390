/*
 * Logs clients into an observer service over loopback and checks what each stream carries: opening
 * holdings, later changes, arena records, or nothing when the login is refused. The service reads
 * sessions from a shared Directory and events from a shared DemoAccounts, so tests open a session
 * on the first and cause events on the second while the client is connected. A further test lets
 * the robot learn quotes from a small hand-made relay, and the last calls the login rule directly
 * with a chosen time.
 */
#include "sim/observer_service.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client-api/feed/encode.hpp"
#include "client-api/observer/obs_client.hpp"
#include "sim/demo_robot.hpp"

namespace zx::sim {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kRuntime = 1;

// The test keeps its own references to the directory and the accounts, to act on them behind the
// running service. The service is declared last and so is destroyed first, before those references
// go.
struct Service {
    std::shared_ptr<Directory> directory = std::make_shared<Directory>(
        std::vector<UserAccount>{{"ann", "pw", 1001}, {"bob", "pw", 1002}},
        std::vector<SimRuntime>{});
    std::shared_ptr<DemoAccounts> accounts;
    std::unique_ptr<ObserverService> service;

    explicit Service(bool arena = false) {
        AccountSettings s;
        s.assets = {{.asset_id = 1}, {.asset_id = 2}};
        s.bank_asset_id = 9;
        accounts = std::make_shared<DemoAccounts>(s, 1);
        ObserverConfig config;
        config.runtime_id = kRuntime;
        config.arena = arena;
        auto started =
            ObserverService::start(config, directory, accounts, [](const std::string&) {});
        EXPECT_TRUE(started) << started.error().to_string();
        service = std::move(*started);
    }
    // The port is asked of the running service, so this is valid once the constructor has
    // finished.
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(service->port()); }
    Result<api::ObsClient> connect(const api::Bytes16& token, std::uint64_t user) const {
        return api::ObsClient::connect(endpoint(), token, user,
                                       {.connect_timeout = 1000ms, .read_timeout = 100ms});
    }
};

// Polls, as the condition is changed by other threads. It is tested before the clock, so a
// condition that has come true counts even when the time has just run out.
bool wait_until(const std::function<bool()>& cond) {
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST(ObserverService, GrantedSessionGetsItsHoldingsThenItsChanges) {
    Service sim;
    const SessionRecord session = sim.directory->open_session({"ann", "pw", 1001}, kRuntime);
    auto client = sim.connect(session.token, 1001);
    ASSERT_TRUE(client) << client.error().to_string();

    std::vector<std::uint64_t> assets;
    // The opening holdings come one record at a time, the traded assets first and the bank last.
    while (assets.size() < 3) {
        auto [h, err] = client->queue<api::PortfolioUpdate>().recv_timeout(3s);
        ASSERT_TRUE(h) << "after " << assets.size();
        EXPECT_EQ(h->user_id, 1001u);
        assets.push_back(h->asset_id);
    }
    EXPECT_EQ(assets, (std::vector<std::uint64_t>{1, 2, 9}));

    // A change made while streaming arrives too: a withdrawn order releases its cash.
    sim.accounts->on_book([] {
        api::BookSnapshot b;
        b.asset_id = 1;
        b.bids[0] = {1'000'000, 10};
        b.asks[0] = {1'000'200, 10};
        return b;
    }());
    for (int i = 0; i < 50 && sim.accounts->resting_orders(1001, 1).empty(); ++i)
        sim.accounts->step(1);
    ASSERT_FALSE(sim.accounts->resting_orders(1001, 1).empty());
    const RestingOrder o = sim.accounts->resting_orders(1001, 1).front();
    ASSERT_TRUE(sim.accounts->cancel(1001, o.order_id));
    bool released = false;
    // Placing the order sent an update of its own, with an amount frozen, and that one may come
    // first. Updates are skipped until one shows nothing frozen on either side.
    while (!released) {
        auto [h, err] = client->queue<api::PortfolioUpdate>().recv_timeout(3s);
        ASSERT_TRUE(h);
        released = h->asset_id == 1 && h->frozen_cash == 0 && h->frozen_inventory == 0;
    }
    EXPECT_FALSE(client->end_reason());
}

TEST(ObserverService, ArenaRuntimeStreamsArenaAssetsOnly) {
    Service sim(/*arena=*/true);
    const SessionRecord session = sim.directory->open_session({"ann", "pw", 1001}, kRuntime);
    auto client = sim.connect(session.token, 1001);
    ASSERT_TRUE(client);
    // Sent until the service has subscribed; records before that have no stream to go to.
    std::optional<api::FillReport> fill;
    // Up to 60 tries of 50 ms, about three seconds. Several copies may be sent before the first is
    // read, which does no harm as one is enough.
    for (int i = 0; i < 60 && !fill; ++i) {
        sim.accounts->forward(api::FillReport{.user_id = 1001, .asset_id = 100001, .quantity = 4});
        fill = client->queue<api::FillReport>().recv_timeout(50ms).first;
    }
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->asset_id, 100001u);
    EXPECT_EQ(fill->quantity, 4u);
    // No wait is needed: opening holdings would have been streamed ahead of the forwarded fill
    // that has already arrived.
    EXPECT_FALSE(
        client->queue<api::PortfolioUpdate>().try_recv().first);  // none of the exchange's holdings
}

TEST(ObserverService, RefusedLoginsGetAClosedStream) {
    Service sim;
    const SessionRecord ann = sim.directory->open_session({"ann", "pw", 1001}, kRuntime);
    // A genuine session, but granted for runtime 2, while the service under test is runtime 1.
    const SessionRecord elsewhere = sim.directory->open_session({"ann", "pw", 1001}, kRuntime + 1);
    api::Bytes16 forged = ann.token;
    // One changed bit keeps the token well formed but matches no session.
    forged[15] ^= 1;
    const struct {
        const char* name;
        api::Bytes16 token;
        std::uint64_t user;
    } rows[] = {
        {"unknown token", forged, 1001},
        {"another user's id", ann.token, 1002},
        {"another runtime's session", elsewhere.token, 1001},
    };
    for (const auto& r : rows) {
        auto client = sim.connect(r.token, r.user);
        // Connecting succeeds even for a bad login. The refusal shows afterwards, as the stream
        // ending without a record.
        ASSERT_TRUE(client) << r.name;
        ASSERT_TRUE(wait_until([&] { return client->end_reason().has_value(); })) << r.name;
        EXPECT_EQ(client->end_reason(), "end of stream") << r.name;
        EXPECT_FALSE(client->queue<api::PortfolioUpdate>().try_recv().first) << r.name;
    }
}

// The robot learns prices from a relay the way clients do, and trades on them.
TEST(DemoRobot, TradesOnWhatTheRelayShows) {
    auto listener = net::listen_loopback(0);
    ASSERT_TRUE(listener);
    const std::string relay = "127.0.0.1:" + std::to_string(net::local_port(*listener));
    std::atomic<bool> done{false};
    std::thread feed([&] {
        auto conn = net::accept(*listener);
        if (!conn) return;
        api::BookSnapshot b;
        b.asset_id = 1;
        b.bids[0] = {1'000'000, 10};
        b.asks[0] = {1'000'200, 10};
        std::vector<std::byte> bytes;
        api::append_frame(bytes, b);
        (void)net::write_all(*conn, bytes, net::deadline_in(2s));
        // Holds the connection open after its single frame; returning would close it and end the
        // robot's feed.
        while (!done.load())
            std::this_thread::sleep_for(2ms);
    });

    // Ends the feed thread on every way out, including an early return from a failed assertion,
    // where destroying a thread that was not joined would terminate the program. Declared after
    // done and feed, it is destroyed before them.
    struct Join {
        std::atomic<bool>& done;
        std::thread& t;
        ~Join() {
            done.store(true);
            t.join();
        }
    } join{done, feed};

    AccountSettings s;
    s.assets = {{.asset_id = 1}};
    auto accounts = std::make_shared<DemoAccounts>(s, 1);
    (void)accounts->holdings(1001);  // opens the account
    auto robot = DemoRobot::start(accounts, {relay}, 10ms);
    ASSERT_TRUE(robot) << robot.error().to_string();
    EXPECT_TRUE(wait_until([&] { return !accounts->resting_orders(1001, 1).empty(); }));
    (*robot)->stop();
}

TEST(ObserverService, LoginRules) {
    Directory directory({{"ann", "pw", 1001}}, {});
    const SessionRecord s = directory.open_session({"ann", "pw", 1001}, kRuntime);
    // The last nanosecond at which the session is valid. Using it for the other refusals shows
    // that they are not caused by expiry; the expiry time itself is already too late.
    const std::uint64_t now = s.expires_at_unix_ns - 1;
    EXPECT_TRUE(login_allowed(directory, kRuntime, {s.token, 1001, 0}, now));
    EXPECT_FALSE(login_allowed(directory, kRuntime, {s.token, 1001, 0}, s.expires_at_unix_ns));
    EXPECT_FALSE(login_allowed(directory, kRuntime, {s.token, 1002, 0}, now));
    EXPECT_FALSE(login_allowed(directory, kRuntime + 1, {s.token, 1001, 0}, now));
    EXPECT_FALSE(login_allowed(directory, kRuntime, {api::Bytes16{}, 1001, 0}, now));
}

}  // namespace
}  // namespace zx::sim
