#include "client-tui/data/market.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client-api/feed/encode.hpp"
#include "tests/client-api/feed/relay_server.hpp"

namespace zx::tui {
namespace {

using namespace std::chrono_literals;
using api::testing::Clock;
using api::testing::RelayServer;
using api::testing::Script;

// The market thread on its own thread, with its events collected as they come.
class MarketRun {
  public:
    MarketRun(std::string endpoint, MarketOptions options) {
        auto [tx, rx] = chan::bounded<std::monostate>(1);
        stop_tx_ = std::move(tx);
        thread_ = std::thread([this, rx = std::move(rx), endpoint, options]() mutable {
            run_market_thread(std::move(rx), endpoint, state_, options);
        });
        collector_ = std::thread([this] {
            while (!finished_.load()) {
                auto [e, err] = state_->receiver().recv_timeout(5ms);
                if (e) {
                    std::lock_guard lk(mu_);
                    events_.push_back(std::move(*e));
                }
            }
        });
    }
    ~MarketRun() { stop(); }

    // Drops the stop sender and returns how long the thread took to end.
    Clock::duration stop() {
        const auto t0 = Clock::now();
        stop_tx_.reset();
        if (thread_.joinable()) thread_.join();
        const auto took = Clock::now() - t0;
        std::this_thread::sleep_for(20ms);  // let the collector take the last events
        finished_.store(true);
        if (collector_.joinable()) collector_.join();
        return took;
    }

    std::vector<DataEvent> events() const {
        std::lock_guard lk(mu_);
        return events_;
    }
    bool wait_until(const std::function<bool(const std::vector<DataEvent>&)>& cond,
                    std::chrono::milliseconds limit = 5s) const {
        const auto until = Clock::now() + limit;
        while (!cond(events())) {
            if (Clock::now() > until) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

  private:
    std::shared_ptr<DashboardState> state_ = std::make_shared<DashboardState>();
    chan::Sender<std::monostate> stop_tx_;
    std::thread thread_;
    std::thread collector_;
    std::atomic<bool> finished_{false};
    mutable std::mutex mu_;
    std::vector<DataEvent> events_;
};

template <class T>
std::size_t count(const std::vector<DataEvent>& es) {
    return std::count_if(es.begin(), es.end(),
                         [](const DataEvent& e) { return std::holds_alternative<T>(e); });
}

std::vector<std::string> log_texts(const std::vector<DataEvent>& es, LogLevel level) {
    std::vector<std::string> out;
    for (const auto& e : es) {
        if (const auto* l = std::get_if<ev::Log>(&e); l && l->level == level) {
            out.push_back(l->text);
        }
    }
    return out;
}

std::vector<bool> links(const std::vector<DataEvent>& es) {
    std::vector<bool> out;
    for (const auto& e : es) {
        if (const auto* l = std::get_if<ev::MarketLink>(&e)) out.push_back(l->connected);
    }
    return out;
}

std::string dead_endpoint() {
    auto l = net::listen_loopback(0);
    return "127.0.0.1:" + std::to_string(net::local_port(*l));  // closed when l goes
}

TEST(MarketThread, FailedStartsBackOffDoublingUpToThirtySeconds) {
    std::vector<std::chrono::milliseconds> slept;
    chan::Sender<std::monostate> stop_tx;
    auto [tx, rx] = chan::bounded<std::monostate>(1);
    stop_tx = std::move(tx);
    const std::vector<long> expected = {1000, 2000, 4000, 8000, 16000, 30000, 30000};
    long total = 0;
    for (long ms : expected)
        total += ms;

    MarketOptions opt;
    opt.sleep = [&](std::chrono::milliseconds d) {
        slept.push_back(d);
        long sum = 0;
        for (auto s : slept)
            sum += s.count();
        if (sum == total) stop_tx.reset();  // stop once the seventh wait is over
    };
    auto state = std::make_shared<DashboardState>();
    run_market_thread(std::move(rx), "no-port-here", state, opt);

    std::vector<std::string> warnings;
    while (auto e = state->receiver().try_recv().first) {
        if (auto* l = std::get_if<ev::Log>(&*e)) {
            EXPECT_EQ(l->level, LogLevel::Warn);
            warnings.push_back(l->text);
        }
    }
    ASSERT_EQ(warnings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(warnings[i], fmt::format("Market connect failed: invalid socket address — "
                                           "retry in {}ms",
                                           expected[i]));
    }
    for (auto s : slept)
        EXPECT_EQ(s, 100ms);  // waits are cut into stop-checked steps
}

TEST(MarketThread, StopDuringBackoffEndsPromptlyWithoutMoreEvents) {
    MarketRun run("no-port-here", MarketOptions{});
    ASSERT_TRUE(run.wait_until([](const auto& es) { return !es.empty(); }));
    std::this_thread::sleep_for(150ms);
    // Stop is checked every 100 ms; the rest is slack for a loaded machine.
    EXPECT_LT(run.stop(), 400ms);
    EXPECT_EQ(run.events().size(), 1u);
}

// Until the first snapshot the receiver is never replaced, however long the relay is
// unreachable; the link state reported is the receiver's real one, sent when it changes.
TEST(MarketThread, BeforeDataLinkStateIsRealAndReceiverIsKept) {
    RelayServer silent({});
    struct Case {
        std::string endpoint;
        bool link;
    };
    for (const auto& c : {Case{dead_endpoint(), false}, Case{silent.endpoint(), true}}) {
        MarketOptions opt;
        opt.relay_down_limit = 20ms;
        MarketRun run(c.endpoint, opt);
        ASSERT_TRUE(run.wait_until([&](const auto& es) {
            const auto l = links(es);
            return !l.empty() && l.back() == c.link;
        })) << c.endpoint;
        std::this_thread::sleep_for(300ms);  // many times the limit: nothing may happen
        run.stop();
        const auto es = run.events();
        // Connected is said only once the socket is.
        EXPECT_EQ(log_texts(es, LogLevel::Info),
                  c.link ? std::vector<std::string>{"Market: connected to " + c.endpoint}
                         : std::vector<std::string>{});
        EXPECT_TRUE(log_texts(es, LogLevel::Warn).empty());
        const auto l = links(es);
        EXPECT_EQ(std::ranges::adjacent_find(l), l.end()) << "a state sent twice in a row";
        EXPECT_LE(l.size(), 2u) << c.endpoint;
        EXPECT_EQ(l.back(), c.link) << c.endpoint;
    }
}

TEST(MarketThread, RecordsBecomeEventsInOrder) {
    std::vector<std::byte> stream;
    for (std::uint64_t i = 0; i < 600; ++i) {
        auto s = api::testing::snapshot(i);
        s.volume_a = ~std::uint64_t{0};
        s.volume_b = 2;  // the sum wraps
        api::append_frame(stream, s);
    }
    api::append_frame(stream, api::kind_of<api::TradePrint>,
                      api::encode(api::TradePrint{.price = 5, .asset_id = 3}));
    api::append_frame(stream, api::kind_of<api::FillReport>,
                      api::encode(api::FillReport{.user_id = 8, .asset_id = 100'001}));
    api::append_frame(stream, api::kind_of<api::PortfolioUpdate>,
                      api::encode(api::PortfolioUpdate{.user_id = 8, .inventory = -4}));
    RelayServer server({[&](net::Socket& s) { api::testing::send_all(s, stream); }});

    MarketRun run(server.endpoint(), MarketOptions{});
    ASSERT_TRUE(run.wait_until([](const auto& es) {
        return count<ev::Book>(es) == 600 && count<ev::ParticipantPortfolio>(es) == 1;
    }));
    run.stop();
    const auto es = run.events();

    std::uint64_t next_asset = 0;
    for (const auto& e : es) {
        if (const auto* b = std::get_if<ev::Book>(&e)) {
            EXPECT_EQ(b->record.asset_id, next_asset++);
            EXPECT_EQ(b->record.best_bid, 990'000u);
            EXPECT_EQ(b->record.best_ask, 1'010'000u);
            EXPECT_EQ(b->record.volume, 1u);
        }
    }
    EXPECT_EQ(next_asset, 600u);
    ASSERT_EQ(count<ev::Trade>(es), 1u);
    ASSERT_EQ(count<ev::ParticipantFill>(es), 1u);
    ASSERT_EQ(count<ev::ParticipantPortfolio>(es), 1u);
    for (const auto& e : es) {
        if (const auto* t = std::get_if<ev::Trade>(&e)) {
            EXPECT_EQ(t->trade.price, 5u);
        }
        if (const auto* f = std::get_if<ev::ParticipantFill>(&e)) {
            EXPECT_EQ(f->fill.asset_id, 100'001u);
        }
        if (const auto* p = std::get_if<ev::ParticipantPortfolio>(&e)) {
            EXPECT_EQ(p->update.inventory, -4);
        }
    }
}

// After data was seen, the relay may stay down for the limit; then the receiver is replaced
// at once.
TEST(MarketThread, RelayDownAfterDataReplacesTheReceiverAfterTheLimit) {
    std::vector<std::byte> one;
    api::testing::add_snapshot(one, 1);
    RelayServer server({api::testing::close_after(one)});  // later connections are held

    MarketOptions opt;
    opt.relay_down_limit = 1s;
    opt.relay.retry_pause = 30s;  // the first receiver stays down once the peer closes
    MarketRun run(server.endpoint(), opt);
    ASSERT_TRUE(run.wait_until([](const auto& es) { return count<ev::Book>(es) == 1; }));
    const auto book_seen = Clock::now();
    const std::string replaced = "Market relay disconnected — reconnecting…";
    ASSERT_TRUE(run.wait_until(
        [&](const auto& es) { return std::ranges::count(log_texts(es, LogLevel::Warn), replaced); },
        10s));
    // The test sees the book later than the thread does, by as much as a loaded machine
    // delays it: half the limit of slack.
    EXPECT_GE(Clock::now() - book_seen, 500ms) << "replaced before the limit";
    ASSERT_TRUE(run.wait_until(
        [](const auto& es) { return log_texts(es, LogLevel::Info).size() >= 2; }, 10s));
    EXPECT_TRUE(server.wait_accepted(2, 2s)) << "the new receiver connects at once";
    run.stop();
    const auto es = run.events();

    // The loss is told when the thread saw the link up before it went (see below).
    const auto warns = log_texts(es, LogLevel::Warn);
    const std::vector<std::vector<std::string>> told{{replaced},
                                                     {"Market relay connection lost", replaced}};
    EXPECT_NE(std::ranges::find(told, warns), told.end());
    const auto warn = std::find_if(es.begin(), es.end(), [&](const DataEvent& e) {
        return std::holds_alternative<ev::Log>(e) && std::get<ev::Log>(e).text == replaced;
    });
    // Up to the warning the link is reported when it changes, not once a pass: never the
    // same state twice in a row, down when the warning comes, and after the snapshot at
    // most the change to down (none when the receiver had connected, read and lost the
    // relay between two passes of the thread, which then saw it down throughout), preceded
    // by the change to up when the thread took the snapshot before it looked at the link.
    const auto book = std::find_if(es.begin(), es.end(), [](const DataEvent& e) {
        return std::holds_alternative<ev::Book>(e);
    });
    ASSERT_LT(book, warn);
    const auto until_warn = links({es.begin(), warn});
    ASSERT_FALSE(until_warn.empty());
    EXPECT_EQ(std::ranges::adjacent_find(until_warn), until_warn.end());
    EXPECT_FALSE(until_warn.back());
    const auto after_book = links({book, warn});
    const std::vector<std::vector<bool>> allowed{{}, {false}, {true, false}};
    EXPECT_NE(std::ranges::find(allowed, after_book), allowed.end());
    ASSERT_GE(es.end() - warn, 3);
    EXPECT_EQ(std::get<ev::MarketLink>(*(warn + 1)).connected, false);
    const auto infos = log_texts({warn, es.end()}, LogLevel::Info);
    ASSERT_FALSE(infos.empty());
    EXPECT_EQ(infos.front(), "Market: reconnected to " + server.endpoint());
}

// A relay that stays connected and sends no book is told in the event log, once, and so is its
// return.
TEST(MarketThread, AConnectedRelayWithoutBooksIsToldOnce) {
    std::vector<std::byte> later;
    api::testing::add_snapshot(later, 1);
    RelayServer server({[&](net::Socket& s) {
        std::this_thread::sleep_for(400ms);
        api::testing::send_all(s, later);
    }});
    MarketOptions opt;
    opt.silent_limit = 100ms;
    MarketRun run(server.endpoint(), opt);
    ASSERT_TRUE(run.wait_until([](const auto& es) { return count<ev::Book>(es) == 1; }, 5s));
    run.stop();
    const auto es = run.events();
    ASSERT_EQ(log_texts(es, LogLevel::Warn).size(), 1u);
    EXPECT_TRUE(log_texts(es, LogLevel::Warn)[0].starts_with(
        "Market relay connected but sent no book for "))
        << log_texts(es, LogLevel::Warn)[0];
    EXPECT_EQ(log_texts(es, LogLevel::Info),
              (std::vector<std::string>{"Market: connected to " + server.endpoint(),
                                        "Market relay: books again"}));
}

TEST(MarketThread, StopWhileStreamingJoinsTheReceiverPromptly) {
    RelayServer silent({});
    MarketRun run(silent.endpoint(), MarketOptions{});
    ASSERT_TRUE(run.wait_until([](const auto& es) {
        const auto l = links(es);
        return !l.empty() && l.back();
    }));
    EXPECT_LT(run.stop(), 400ms);
}

}  // namespace
}  // namespace zx::tui
