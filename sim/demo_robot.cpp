/*
 * Runs the demo accounts against the simulated markets: a receiver thread per relay endpoint fills
 * queues, and one stepper thread empties them into DemoAccounts and periodically gives the
 * accounts a turn. All these threads share the running_ flag, which stop() clears before joining
 * them.
 */
#include "sim/demo_robot.hpp"

#include <limits>
#include <type_traits>
#include <utility>

#include "client-api/feed/relay_receiver.hpp"
#include "client-api/net/tcp.hpp"
#include "client-api/observer/obs_protocol.hpp"

namespace zx::sim {
namespace {

using Clock = std::chrono::steady_clock;

// What the robot does with each relay record.
void take(DemoAccounts& a, const api::BookSnapshot& s) {
    a.on_book(s);
}
void take(DemoAccounts& a, const api::TradePrint& t) {
    a.on_trade(t);
}
void take(DemoAccounts& a, const api::FillReport& f) {
    a.forward(f);
}
void take(DemoAccounts& a, const api::PortfolioUpdate& p) {
    a.forward(p);
}

void run(DemoAccounts& accounts, std::vector<api::RelayQueueEnds>& markets,
         const std::atomic<bool>& running, std::chrono::milliseconds period) {
    auto next_step = Clock::now();
    while (running.load()) {
        for (auto& m : markets) {
            // Each record type has its own queue and is drained in turn, so the order of arrival
            // between, say, a book and a trade is not kept.
            api::RelayRecords::for_each([&]<class T>(std::type_identity<T>) {
                m.of<T>().drain(std::numeric_limits<std::size_t>::max(),
                                [&](api::wire::View<T> v) { take(accounts, v.decode()); });
            });
        }
        if (Clock::now() >= next_step) {
            accounts.step(api::login_timestamp(std::chrono::system_clock::now()));
            // Counted from now, not from the missed deadline: after a long drain the accounts get
            // one turn, not several in a row.
            next_step = Clock::now() + period;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

Result<std::unique_ptr<DemoRobot>> DemoRobot::start(std::shared_ptr<DemoAccounts> accounts,
                                                    const std::vector<std::string>& relays,
                                                    std::chrono::milliseconds period) {
    std::unique_ptr<DemoRobot> robot(new DemoRobot(std::move(accounts)));
    std::vector<api::RelayQueueEnds> markets;
    for (const std::string& endpoint : relays) {
        auto addr = net::resolve(net::strip_tcp_prefix(endpoint));
        // Returning here destroys the robot, whose destructor stops and joins the receivers
        // already started for earlier relays.
        if (!addr) return std::unexpected(addr.error().context("relay " + endpoint));
        auto [tx, rx] = api::make_relay_queues();
        auto t = api::start_relay_receiver(*addr, std::make_shared<api::MarketStore>(),
                                           robot->running_, std::move(tx));
        if (!t) return std::unexpected(t.error());
        robot->receivers_.push_back(std::move(*t));
        markets.push_back(std::move(rx));
    }
    // The raw pointer stays valid because the destructor joins this thread before the members go.
    robot->stepper_ = std::thread([r = robot.get(), m = std::move(markets), period]() mutable {
        run(*r->accounts_, m, *r->running_, period);
    });
    return robot;
}

DemoRobot::~DemoRobot() {
    stop();
}

void DemoRobot::stop() {
    running_->store(false);
    if (stepper_.joinable()) stepper_.join();
    for (auto& t : receivers_) {
        if (t.joinable()) t.join();
    }
}

}  // namespace zx::sim
