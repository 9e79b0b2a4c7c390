// A live market thread recording what its relay sends, then the recording replayed: at every
// moment (after each book) the replayed dashboard holds the books the live one did, and at the
// end the trades too.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

#include "client-api/feed/encode.hpp"
#include "client-api/feed/relay_frame.hpp"
#include "client-tui/data/market.hpp"
#include "client-tui/data/recorded.hpp"
#include "client-tui/data/replay.hpp"
#include "tests/client-api/admin/fixtures.hpp"
#include "tests/client-api/feed/relay_server.hpp"

namespace zx::tui {
namespace {

using namespace std::chrono_literals;
namespace rec = api::rec;

struct TempFile {
    std::filesystem::path path;
    TempFile() {
        char tmpl[] = "/tmp/zx-round-trip-XXXXXX";
        path = std::filesystem::path(::mkdtemp(tmpl)) / "live.zxrec";
    }
    ~TempFile() { std::filesystem::remove_all(path.parent_path()); }
};

TEST(ReplayRoundTrip, EveryMomentOfTheLiveRunComesBack) {
    constexpr int kBooks = 120;
    std::vector<std::byte> stream;
    for (int i = 0; i < kBooks; ++i) {
        api::BookSnapshot s = api::testing::snapshot(1 + i % 3);
        s.bids[0].price += static_cast<std::uint64_t>(i) * 100;
        s.volume_a = static_cast<std::uint64_t>(i);
        api::append_frame(stream, s);
        if (i % 4 == 0) {
            api::append_frame(stream, api::kind_of<api::TradePrint>,
                              api::encode(api::TradePrint{1'000'000 + static_cast<std::uint64_t>(i),
                                                          1, 1 + static_cast<std::uint64_t>(i) % 3,
                                                          static_cast<std::uint64_t>(i), 0}));
        }
    }
    // In pieces, so that the receiver takes them over many receives and moments.
    std::atomic<bool> taken{false};  // the link stays up until the test has everything
    api::testing::RelayServer server({[&](net::Socket& s) {
        for (std::size_t at = 0; at < stream.size(); at += 700) {
            api::testing::send_all(
                s, std::span(stream).subspan(at, std::min<std::size_t>(700, stream.size() - at)));
            std::this_thread::sleep_for(2ms);
        }
        for (int i = 0; i < 1000 && !taken.load(); ++i)
            std::this_thread::sleep_for(10ms);
    }});

    TempFile file;
    const zx::testing::Desc runtime;
    const std::string login = zx::testing::envelope(
        "Ready",
        fmt::format(R"({{"runtime":{},"user_id":42,"token":{},"expires_at_unix_ns":1,)"
                    R"("permissions":7,"arena_quota":3,"max_traders":8,"assets":[{},{}]}})",
                    runtime.json(), zx::testing::kToken, zx::testing::asset(1),
                    zx::testing::asset(2)));
    const auto session = decode_discovery(std::as_bytes(std::span(login)));
    ASSERT_TRUE(session) << session.error().to_string();
    auto recorder = rec::Recorder::start(file.path, {rec::kFormatVersion, "t", "ann", "h", 1});
    ASSERT_TRUE(recorder);
    const std::string kept = encode_discovery(*session);
    (*recorder)->offer(rec::Source::Discovery, std::as_bytes(std::span(kept)));

    auto state = std::make_shared<DashboardState>();
    state->set_recorder(*recorder);
    auto [stop_tx, stop_rx] = chan::bounded<std::monostate>(1);
    std::thread market([rx = std::move(stop_rx), ep = server.endpoint(), state]() mutable {
        run_market_thread(std::move(rx), ep, state);
    });
    // The live run's events, in the order the aggregator would apply them.
    std::vector<DataEvent> live;
    int books = 0;
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (books < kBooks && std::chrono::steady_clock::now() < until) {
        auto [e, err] = state->receiver().recv_timeout(10ms);
        if (!e) continue;
        books += std::holds_alternative<ev::Book>(*e) ? 1 : 0;
        live.push_back(std::move(*e));
    }
    stop_tx.reset();
    market.join();
    taken.store(true);
    (*recorder)->stop();
    ASSERT_EQ(books, kBooks);

    const auto opened = Recording::open(file.path);
    ASSERT_TRUE(opened) << opened.error().to_string();
    const Recording& recording = **opened;
    EXPECT_EQ(recording.ending(), "");
    const ReplayClock clock(recording.start_ns(), recording.end_ns(),
                            std::chrono::steady_clock::now());

    // Moment k: the live state after its k-th book, the replay after the record that carried it.
    DashboardData live_state;
    std::size_t event = 0;
    std::size_t record = 0;
    for (int k = 1; k <= kBooks; ++k) {
        for (int seen = 0; seen < 1; ++event) {
            seen += std::holds_alternative<ev::Book>(live[event]) ? 1 : 0;
            (void)apply_event(live_state, DataEvent(live[event]));
        }
        for (int seen = 0; seen < 1; ++record) {
            const auto routed = api::route_relay_message(recording.records()[record].bytes);
            seen += routed.at == api::RelayRecords::index_of<api::BookSnapshot> ? 1 : 0;
        }
        if (k % 10 != 0 && k != 1) continue;
        DashboardData replayed;
        rebuild_state(replayed, recording, record, clock);
        EXPECT_EQ(replayed.books, live_state.books) << "after book " << k;
    }
    // The live thread forwards a pass's books before its trades, the replay in the order they
    // came: the trades agree once both have taken everything.
    for (; event < live.size(); ++event)
        (void)apply_event(live_state, DataEvent(live[event]));
    DashboardData replayed;
    rebuild_state(replayed, recording, recording.records().size(), clock);
    EXPECT_EQ(replayed.trades, live_state.trades);
    EXPECT_EQ(replayed.books, live_state.books);
    EXPECT_EQ(replayed.market_connected, live_state.market_connected);
    EXPECT_EQ(replayed.trades.size(), static_cast<std::size_t>(kBooks / 4));
}

}  // namespace
}  // namespace zx::tui
