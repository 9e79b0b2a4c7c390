/*
 * Checks the load schedule from its text form to the frames a client receives. The first tests
 * call the parsing, schedule arithmetic and book generation directly; the later ones start a relay
 * on a port of its own choosing and read raw frames from a socket. read_snapshots decodes that
 * stream by hand, so the wire layout is checked without the client's receiver. The relay test then
 * compares what arrived with the stamp file written for the same run. Command line parsing closes
 * the set.
 */
#include "sim/load_feed.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "client-api/net/tcp.hpp"
#include "sim/config.hpp"
#include "sim/market_relay.hpp"

namespace zx::sim {
namespace {

using namespace std::chrono_literals;

TEST(LoadFeed, PhasesParseOrSayWhatIsWrong) {
    // A phase is a rate, an x and a duration in seconds; the duration may be fractional.
    auto ok = parse_load_phases("1000x30,20000x0.5");
    ASSERT_TRUE(ok) << ok.error().message();
    ASSERT_EQ(ok->size(), 2u);
    EXPECT_EQ((*ok)[1].rate, 20000);
    EXPECT_EQ((*ok)[1].seconds, 0.5);
    EXPECT_TRUE(parse_load_phases("0x5")) << "a silent phase is allowed";

    // Only the rate may be zero. A missing part, a zero duration, a negative rate and trailing
    // text such as the s in 5s each fail the whole parse.
    for (const char* bad : {"", "1000", "x5", "1000x", "1000x0", "-1x5", "ax5", "1000x5s"}) {
        EXPECT_FALSE(parse_load_phases(bad)) << bad;
    }
    // The message quotes both the phase and the part of it that failed, so a long list can be
    // corrected from the error alone.
    EXPECT_EQ(parse_load_phases("1000x0").error().message(),
              "load phase `1000x0`: duration `0` is not a positive number");
}

TEST(LoadFeed, ScheduleAddsUpAcrossPhasesAndStopsAtTheEnd) {
    const std::vector<LoadPhase> phases{{1000, 2}, {20000, 1}};
    const struct {
        double elapsed;
        // The running total due since the start, rounded down: at 1.9995 s, 1000 x 1.9995 = 1999.5
        // gives 1999. At 2.5 s it is 2000 from the first phase plus 0.5 x 20000, so 12000.
        std::uint64_t due;
        // A boundary belongs to the phase that begins there. An index equal to the number of
        // phases means the schedule is over, and the total then stays at 22000.
        std::size_t phase;
    } cases[] = {{0, 0, 0},       {1, 1000, 0},  {1.9995, 1999, 0}, {2, 2000, 1},
                 {2.5, 12000, 1}, {3, 22000, 2}, {60, 22000, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(due_snapshots(phases, c.elapsed), c.due) << c.elapsed;
        EXPECT_EQ(load_phase_index(phases, c.elapsed), c.phase) << c.elapsed;
    }
}

TEST(LoadFeed, BooksTakeTurnsAndNumberTheirSnapshots) {
    LoadBooks books(3, 7);
    std::optional<api::TradePrint> trade;
    // A missing key reads as 0, so the first snapshot of each asset has to carry number 1.
    std::map<std::uint64_t, std::uint64_t> last_seq;
    int trades = 0;
    for (int i = 0; i < 24; ++i) {
        const auto& s = books.next(42, &trade);
        // Asset ids start at 1 and rotate 1, 2, 3, 1, so 24 calls give each book eight snapshots.
        EXPECT_EQ(s.asset_id, static_cast<std::uint64_t>(i % 3 + 1));
        EXPECT_EQ(s.opaque_0, last_seq[s.asset_id] + 1);
        last_seq[s.asset_id] = s.opaque_0;
        EXPECT_EQ(s.opaque_16, 42u);
        EXPECT_EQ(s.session_state, 4);
        EXPECT_GT(s.bids[9].price, 0u);
        EXPECT_LT(s.bids[0].price, s.asks[0].price);
        // The optional is reused between calls, so next() has to clear it when there is no trade;
        // a stale one would fail the asset check or inflate the count.
        if (trade) {
            ++trades;
            EXPECT_EQ(trade->asset_id, s.asset_id);
            EXPECT_EQ(trade->price, s.asks[0].price);
        }
    }
    EXPECT_EQ(trades, 3);
}

// Reads relay frames until `n` snapshots came or the stream ends; returns them by asset.
std::map<std::uint64_t, std::vector<std::uint64_t>> read_snapshots(const net::Socket& s,
                                                                   std::size_t n, bool* ended) {
    std::map<std::uint64_t, std::vector<std::uint64_t>> seqs;
    std::size_t got = 0;
    *ended = false;
    while (got < n) {
        std::byte len[4];
        // Any failed read sets ended, whether the peer closed or 3 s passed without the bytes.
        // Callers that care which it was have to measure the time.
        if (!net::read_exact(s, len, net::deadline_in(3s))) {
            *ended = true;
            break;
        }
        // The four-byte little-endian prefix counts only the bytes that follow it. Offsets below
        // are relative to the frame after that prefix.
        std::vector<std::byte> frame(net::get_u32_le(len));
        if (!net::read_exact(s, frame, net::deadline_in(3s))) {
            *ended = true;
            break;
        }
        const auto kind =
            std::to_integer<unsigned>(frame[2]) | (std::to_integer<unsigned>(frame[3]) << 8);
        // Other kinds are skipped only after their whole body was read, which keeps the next
        // length prefix aligned.
        if (kind != 200) continue;
        std::uint64_t seq = 0;
        std::uint64_t asset = 0;
        // Both fields are little-endian, so the loop runs from the highest byte down: the sequence
        // number sits at offset 24 and the asset id at 32.
        for (int i = 7; i >= 0; --i) {
            seq = (seq << 8) | std::to_integer<std::uint64_t>(frame[24 + i]);
            asset = (asset << 8) | std::to_integer<std::uint64_t>(frame[32 + i]);
        }
        seqs[asset].push_back(seq);
        ++got;
    }
    return seqs;
}

TEST(LoadFeed, RelayWaitsForItsFirstClientThenSendsAndStampsTheWholeSchedule) {
    // The process id keeps test processes running at the same time from sharing a stamp file.
    const auto stamps = std::filesystem::temp_directory_path() /
                        ("zx-load-stamps-" + std::to_string(::getpid()) + ".txt");
    RelayConfig config;
    config.load.phases = {{2000, 0.25}, {4000, 0.125}};  // 500 + 500 snapshots
    config.load.assets = 2;
    config.load.stamps_path = stamps.string();
    auto relay = MarketRelay::start(config, {}, nullptr);
    ASSERT_TRUE(relay) << relay.error().to_string();
    std::this_thread::sleep_for(300ms);  // longer than the schedule

    auto addr = net::resolve("127.0.0.1:" + std::to_string((*relay)->port()));
    auto sock = net::connect(*addr, 1s);
    ASSERT_TRUE(sock);
    bool ended = false;
    auto seqs = read_snapshots(*sock, 1000, &ended);
    EXPECT_FALSE(ended);
    ASSERT_EQ(seqs.size(), 2u);
    // Two assets taking turns share 1000 snapshots, 500 each. A first number of 1 shows that
    // nothing was sent before this client connected.
    for (const auto& [asset, list] : seqs) {
        ASSERT_EQ(list.size(), 500u) << asset;
        EXPECT_EQ(list.front(), 1u);
        EXPECT_EQ(list.back(), 500u);
    }
    (*relay)->stop();

    std::ifstream in(stamps);
    std::uint64_t asset = 0, seq = 0, ns = 0, phase = 0, lines = 0, last_ns = 0;
    std::map<std::uint64_t, std::uint64_t> per_phase;
    // Each record is asset, sequence number, time and phase index. Times may repeat but must not
    // go back, and the phase split must match the 500 + 500 schedule.
    while (in >> asset >> seq >> ns >> phase) {
        ++lines;
        ++per_phase[phase];
        EXPECT_GE(ns, last_ns);
        last_ns = ns;
    }
    EXPECT_EQ(lines, 1000u);
    EXPECT_EQ(per_phase[0], 500u);
    EXPECT_EQ(per_phase[1], 500u);
    std::filesystem::remove(stamps);
}

TEST(LoadFeed, RelayDropsConnectionsWhenToldAndStaysSilentAtRateZero) {
    RelayConfig dropping;
    dropping.load.phases = {{1000, 30}};
    // The schedule alone would run for 30 s and make 30'000 snapshots, so neither its end nor the
    // 100'000 asked for below can stop the read first.
    dropping.load.drop_every_s = 0.2;
    auto relay = MarketRelay::start(dropping, {}, nullptr);
    ASSERT_TRUE(relay);
    auto addr = net::resolve("127.0.0.1:" + std::to_string((*relay)->port()));
    auto sock = net::connect(*addr, 1s);
    ASSERT_TRUE(sock);
    bool ended = false;
    const auto t0 = std::chrono::steady_clock::now();
    read_snapshots(*sock, 100'000, &ended);
    EXPECT_TRUE(ended);
    // Tells a dropped connection from a read timeout, which would also set ended but only after 3
    // s.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    (*relay)->stop();

    RelayConfig silent;
    silent.snapshot_rate = 0;
    auto quiet = MarketRelay::start(silent, exchange_markets(), nullptr);
    ASSERT_TRUE(quiet) << quiet.error().to_string();
    auto qaddr = net::resolve("127.0.0.1:" + std::to_string((*quiet)->port()));
    auto qsock = net::connect(*qaddr, 1s);
    ASSERT_TRUE(qsock);
    std::byte b[4];
    // The connection itself succeeds; only the absence of any four bytes within 300 ms shows the
    // silence.
    EXPECT_FALSE(net::read_exact(*qsock, b, net::deadline_in(300ms)));
    (*quiet)->stop();
}

TEST(LoadFeed, CommandLine) {
    const char* args[] = {"zentrivox-sim",
                          "--snapshot-rate",
                          "0",
                          "--load",
                          "1000x8,20000x5",
                          "--load-assets",
                          "5",
                          "--load-drop-every",
                          "30",
                          "--load-stamps",
                          "/tmp/s"};
    // The count includes the program name, as argc does.
    auto c = parse_command_line(11, args);
    ASSERT_TRUE(c.config);
    EXPECT_EQ(c.config->snapshot_rate, 0);
    ASSERT_EQ(c.config->load.phases.size(), 2u);
    EXPECT_EQ(c.config->load.assets, 5u);
    EXPECT_EQ(c.config->load.drop_every_s, 30);
    EXPECT_EQ(c.config->load.stamps_path, "/tmp/s");

    const char* bad[] = {"zentrivox-sim", "--load", "fast"};
    auto b = parse_command_line(3, bad);
    EXPECT_FALSE(b.config);
    // A bad value leaves the config empty and hands the caller a nonzero exit code.
    EXPECT_EQ(b.exit_code, 2);
}

}  // namespace
}  // namespace zx::sim
