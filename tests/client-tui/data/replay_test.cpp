/*
 * Checks recording and replay against one small session built in memory. sample_recording writes
 * it, Recording::over reads it back, upto turns a time into a number of records, and rebuild_state
 * applies that many to a DashboardData. A ReplayClock ties recorded times to the steady clock and
 * keeps position, speed and pause; its own test passes in the time points, so it never has to
 * wait. The last tests cover the dashboard's keys during a replay, the parsing of a start moment
 * and a screen size, and a screen printed as text.
 */
#include "client-tui/data/replay.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "client-api/feed/encode.hpp"
#include "client-api/record/format.hpp"
#include "client-tui/data/recorded.hpp"
#include "client-tui/keys.hpp"
#include "client-tui/startup/replay_start.hpp"
#include "tests/client-api/admin/fixtures.hpp"
#include "tests/client-tui/fixtures.hpp"

namespace zx::tui {
namespace {

namespace rec = api::rec;
using Bytes = std::vector<std::byte>;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Nanoseconds since the epoch. The clock texts expected below count from here, so two seconds in
// reads 22:13:22.
constexpr std::uint64_t kStart = 1'700'000'000'000'000'000;  // 22:13:20 UTC
constexpr std::uint64_t kSec = 1'000'000'000;

// Copies the characters without a terminating zero, so the result outlives the string, which may
// be a temporary.
Bytes text_bytes(const std::string& s) {
    const auto* p = reinterpret_cast<const std::byte*>(s.data());
    return Bytes(p, p + s.size());
}

// Builds the session by decoding a login answer instead of filling in fields, so the tests start
// from what the decoder really yields.
api::RuntimeSession fixture_session() {
    const zx::testing::Ready ready;
    const std::string answer = zx::testing::envelope("Ready", ready.json());
    auto s = decode_discovery(text_bytes(answer));
    // The ASSERT macros return without a value, so they can't be used in a function that returns
    // one.
    EXPECT_TRUE(s) << s.error().to_string();
    return *s;
}

// One level a side, with the ask 100 above the bid. Prices have four decimals: the screen test
// expects a bid of 1'000'000 to show as 100.00 and 1'000'001 as 100.0001.
api::BookSnapshot book_snapshot(std::uint64_t asset, std::uint64_t bid) {
    api::BookSnapshot s;
    s.asset_id = asset;
    s.bids[0] = {bid, 5};
    s.asks[0] = {bid + 100, 7};
    return s;
}

// What a live session of the fixture user could have received, one second apart: the
// login, two books of asset 1, an own fill, the order list and a kill switch's outcome.
Bytes sample_recording() {
    const api::RuntimeSession session = fixture_session();
    Bytes file = rec::encode_header({rec::kFormatVersion, "0.1.0", "alice", "h:1", kStart});
    rec::BlockWriter w;
    w.add(kStart, rec::Source::Discovery, text_bytes(encode_discovery(session)));
    for (std::uint64_t i = 0; i < 2; ++i) {
        Bytes frame;
        api::append_frame(frame, book_snapshot(1, 1'000'000 + i));
        // A relay record leaves out the first four bytes of what append_frame wrote.
        w.add(kStart + (1 + i) * kSec, rec::Source::RelayFrame, std::span(frame).subspan(4));
    }
    // Closes the first block, with the login and both books; the writer then gathers the second,
    // with the fill, the order list and the outcome. The test of a cut recording relies on this
    // split of three and three.
    w.finish(file);
    Bytes fill;
    api::append_message(fill, api::kind_of<api::FillReport>,
                        api::encode(api::FillReport{42, 1, 0, 1, 3, 1'000'000, kStart, 0}));
    w.add(kStart + 3 * kSec, rec::Source::ObserverMessage, fill);
    api::trading::SnapshotOrder order;
    order.order_id = 77;
    order.asset_id = 1;
    order.price = 999'900;
    order.leaves_quantity = 4;
    w.add(kStart + 4 * kSec, rec::Source::OrderList, encode_order_list(1, std::span(&order, 1)));
    w.add(kStart + 5 * kSec, rec::Source::KillSwitch,
          encode_outcome(ev::Status{"1 cancellations confirmed (asset 1)", Tone::Info}));
    w.finish(file);
    return file;
}

TEST(Recorded, TheLoginAnswerKeepsTheSessionButNotItsToken) {
    const api::RuntimeSession live = fixture_session();
    const std::string kept = encode_discovery(live);
    // Looks through the encoded text itself, because a changed token after decoding would not
    // reveal a copy left elsewhere in it.
    EXPECT_EQ(kept.find("[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]"), std::string::npos) << kept;
    const auto back = decode_discovery(text_bytes(kept));
    ASSERT_TRUE(back) << back.error().to_string();
    EXPECT_NE(back->token, live.token);
    EXPECT_EQ(back->user_id, live.user_id);
    EXPECT_EQ(back->assets, live.assets);
    EXPECT_EQ(back->bank_asset_id, live.bank_asset_id);
    EXPECT_EQ(back->runtime.endpoints.market_relay, live.runtime.endpoints.market_relay);
}

TEST(Recorded, OrderListsAndOutcomesComeBackAsTheyWent) {
    // The values set here differ from each other, so a field that is dropped or swapped on the way
    // makes the orders unequal.
    api::trading::SnapshotOrder o;
    o.order_id = 5;
    o.asset_id = 3;
    o.side = 1;
    o.price = 123;
    o.leaves_quantity = 2;
    o.cum_quantity = 1;
    o.ts_ns = 9;
    const auto list = decode_order_list(encode_order_list(3, std::vector{o, o}));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->asset_id, 3u);
    EXPECT_EQ(list->orders, (std::vector{o, o}));
    // Bytes that don't make up a proper list give no value at all, not a shortened list.
    EXPECT_FALSE(decode_order_list(Bytes(8 + 71)));

    const auto status = decode_outcome(encode_outcome(ev::Status{"stopped", Tone::Error}));
    ASSERT_TRUE(status);
    EXPECT_EQ(std::get<ev::Status>(*status).text, "stopped");
    EXPECT_EQ(std::get<ev::Status>(*status).tone, Tone::Error);
    const auto log = decode_outcome(encode_outcome(ev::Log{LogLevel::Err, "x"}));
    ASSERT_TRUE(log);
    EXPECT_EQ(std::get<ev::Log>(*log).level, LogLevel::Err);
    // An event that is no outcome has no encoding, and the empty result says so.
    EXPECT_TRUE(encode_outcome(ev::MarketLink{true}).empty());
    EXPECT_FALSE(decode_outcome(Bytes{std::byte{0}, std::byte{9}}));
}

TEST(Replay, RebuildsTheDashboardAsTheWorkersWouldHave) {
    const Bytes file = sample_recording();
    const auto r = Recording::over(file);
    ASSERT_TRUE(r) << r.error().to_string();
    const Recording& recording = **r;
    EXPECT_EQ(recording.ending(), "");
    EXPECT_EQ(recording.end_ns(), kStart + 5 * kSec);
    // The bound is inclusive: the login at 0 s and the book at exactly 1 s both count.
    EXPECT_EQ(recording.upto(kStart + 1 * kSec), 2u);

    const ReplayClock clock(recording.start_ns(), recording.end_ns(), Clock::now());
    DashboardData d;
    rebuild_state(d, recording, recording.upto(kStart + 1 * kSec), clock);
    ASSERT_TRUE(d.books.contains(1));
    EXPECT_EQ(d.books.at(1).best_bid, 1'000'000u);
    EXPECT_EQ(d.asset_names.at(1), "S1");
    EXPECT_EQ(d.asset_names.at(2), "BANK");
    // No record in the file speaks of the relay's link, yet the rebuilt state has it connected by
    // the first book.
    EXPECT_TRUE(d.market_connected);
    EXPECT_TRUE(d.fills.empty());

    // Rebuilds into the same d for a later moment, now from all six records. The second book has
    // taken the place of the first, so the best bid is one higher.
    rebuild_state(d, recording, recording.records().size(), clock);
    EXPECT_EQ(d.books.at(1).best_bid, 1'000'001u);
    ASSERT_EQ(d.fills.size(), 1u);
    EXPECT_EQ(d.fills.front().quantity, 3u);
    ASSERT_TRUE(d.my_orders.contains(1));
    ASSERT_TRUE(d.my_orders.at(1).orders);
    EXPECT_EQ(d.my_orders.at(1).orders->front().order_id, 77u);
    ASSERT_TRUE(d.status);
    EXPECT_EQ(d.status->text, "1 cancellations confirmed (asset 1)");
    // At the recorded times, whenever the replay runs.
    EXPECT_EQ(d.status->at, clock.to_steady(kStart + 5 * kSec));
    EXPECT_EQ(d.last_book_at, clock.to_steady(kStart + 2 * kSec));
}

TEST(Replay, ACutRecordingReplaysItsWholeBlocksAndSaysSo) {
    Bytes file = sample_recording();
    // Losing three bytes spoils the second block as a whole, so its three records go and the login
    // and two books of the first remain.
    file.resize(file.size() - 3);
    const auto r = Recording::over(file);
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)->records().size(), 3u);
    EXPECT_EQ((*r)->ending(), "recording cut short: replaying its 1 whole blocks");
    // A well-formed header alone is still refused, since a replay needs the session from the login
    // answer.
    const Bytes header = rec::encode_header({rec::kFormatVersion, "0.1.0", "a", "h", kStart});
    const auto no_login = Recording::over(header);
    ASSERT_FALSE(no_login);
    EXPECT_EQ(no_login.error().to_string(), "not a recording: it holds no login answer");
}

TEST(ReplayClock, MovesAtItsSpeedWithinTheRecording) {
    const auto t0 = Clock::now();
    ReplayClock c(kStart, kStart + 3600 * kSec, t0);
    EXPECT_EQ(c.position(t0 + 2s), kStart + 2 * kSec);
    EXPECT_EQ(c.status_text(t0 + 2s), "REPLAY 22:13:22 ×1");

    c.faster(t0 + 2s);
    c.faster(t0 + 2s);
    // A new speed counts from the moment it is set: two seconds at ×1, then one second at ×4, make
    // 6. Applying ×4 to the whole time would give 12.
    EXPECT_EQ(c.position(t0 + 3s), kStart + 6 * kSec);
    EXPECT_EQ(c.status_text(t0 + 3s), "REPLAY 22:13:26 ×4");
    for (int i = 0; i < 10; ++i)
        c.faster(t0 + 3s);
    // The speed is kept as a power of two, and further calls stop at the limit. All of them use
    // the same time point, so the position stays at 6 seconds.
    EXPECT_EQ(c.speed_log2(), ReplayClock::kFastest);
    for (int i = 0; i < 20; ++i)
        c.slower(t0 + 3s);
    // Three halvings below ×1, shown as ×1/8.
    EXPECT_EQ(c.speed_log2(), ReplayClock::kSlowest);
    EXPECT_EQ(c.status_text(t0 + 3s), "REPLAY 22:13:26 ×1/8");

    c.toggle_pause(t0 + 3s);
    // Unpaused, the 97 seconds since would have moved it by about 12 seconds even at ×1/8.
    EXPECT_EQ(c.position(t0 + 100s), kStart + 6 * kSec);
    EXPECT_EQ(c.status_text(t0 + 100s), "REPLAY 22:13:26 ×1/8 paused");

    // The speed changes and the pause so far don't count as a jump; the next call to jump does.
    EXPECT_FALSE(c.take_jump());
    c.jump(-10s, t0 + 100s);
    EXPECT_TRUE(c.take_jump());
    // Ten seconds back from second 6 would land four seconds before the recording.
    EXPECT_EQ(c.position(t0 + 100s), kStart);  // not before the start
    c.jump(2h, t0 + 100s);
    EXPECT_EQ(c.position(t0 + 100s), kStart + 3600 * kSec);  // nor past the end
    // The end counts as reached although the clock is still paused.
    EXPECT_TRUE(c.at_end(t0 + 100s));
    c.home(t0 + 100s);
    EXPECT_EQ(c.position(t0 + 100s), kStart);
}

TEST(ReplayKeys, KeysThatWouldSendSayTheyDoNothing) {
    testing::DisplayReset reset;
    App app = testing::dashboard_app();
    auto [kill_tx, kill_rx] = chan::bounded<CancelRequest>(4);
    // A real channel, so that a cancel request sent in spite of the replay would turn up in
    // kill_rx.
    app.kill_tx = kill_tx;
    // Having this clock set is what makes the app a replay; the keys below look different in a
    // live dashboard.
    app.replay = std::make_shared<ReplayClock>(kStart, kStart + 60 * kSec, Clock::now());
    testing::add_book(app, 1, 100, 200);
    app.view.screen = Screen::Market;
    for (char32_t c : {U'k', U'r', U'x'}) {
        handle_dashboard_key(app, testing::ch(c));
        auto [e, err] = app.hub->receiver().try_recv();
        ASSERT_TRUE(e);
        const auto* s = std::get_if<ev::Status>(&*e);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->text, fmt::format("\"{}\" does nothing in a replay: nothing was sent",
                                       std::string(1, static_cast<char>(c))));
    }
    // The message alone proves little, so both ways out are checked: no cancel request is queued
    // and no order list was asked for.
    EXPECT_FALSE(kill_rx.try_recv().first);
    EXPECT_FALSE(app.hub->order_watch()->take_user_ask());

    handle_dashboard_key(app, testing::ch(U' '));
    EXPECT_TRUE(app.replay->paused());
    handle_dashboard_key(app, testing::ch(U'>'));
    EXPECT_EQ(app.replay->speed_log2(), 1);
    // Taken while paused, so the two readings of the real clock give the same position and the
    // jump comes out as exactly 10 seconds.
    const std::uint64_t paused_at = app.replay->position(Clock::now());
    handle_dashboard_key(app, testing::key(term::KeyCode::Right));
    EXPECT_EQ(app.replay->position(Clock::now()), paused_at + 10 * kSec);
}

TEST(ReplayStart, ReadsMomentsAndSizes) {
    // Moments are an offset from the start or a time of day, and an empty optional marks text to
    // be refused. From 22:13:20 it is 1 h 46 min 40 s to midnight, so 01:00:00 lies 2 h 46 min 40
    // s after the start.
    const struct {
        const char* text;
        std::optional<std::uint64_t> at;
    } moments[] = {
        {"+90s", kStart + 90 * kSec},
        {"+2m", kStart + 120 * kSec},
        {"+1h", kStart + 3600 * kSec},
        {"+0", kStart},
        {"22:13:20", kStart},
        {"22:14:00", kStart + 40 * kSec},
        // Earlier in the day than the start: the next day's.
        {"01:00:00", kStart + (2 * 3600 + 46 * 60 + 40) * kSec},
        {"24:00:00", std::nullopt},
        {"+x", std::nullopt},
        {"12:3:45", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& m : moments) {
        const auto at = parse_replay_at(m.text, kStart);
        EXPECT_EQ(at ? std::optional(*at) : std::nullopt, m.at) << m.text;
    }
    const auto size = parse_screen_size("120x40");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->cols, 120);
    EXPECT_EQ(size->rows, 40);
    // "10x40" and "120x4" are well formed but too small; the others don't have the form of two
    // numbers around one x.
    for (const char* bad : {"120", "x40", "10x40", "120x4", "120x40x2", "axb"})
        EXPECT_FALSE(parse_screen_size(bad)) << bad;
}

TEST(ReplayStart, PrintsAScreenAsItWasAtAMoment) {
    testing::DisplayReset reset;
    const Bytes file = sample_recording();
    const auto r = Recording::over(file);
    ASSERT_TRUE(r);
    const auto first = screen_at(*r, kStart + 1 * kSec, Screen::Market, {120, 30});
    // Nine seconds in is past the last record at 5 s, so the screen shows the end, 22:13:25.
    const auto last = screen_at(*r, kStart + 9 * kSec, Screen::Market, {120, 30});
    // One line per row asked for; asserted because first[0] is read next.
    ASSERT_EQ(first.size(), 30u);
    EXPECT_NE(first[0].find("REPLAY 22:13:21 ×1 paused"), std::string::npos) << first[0];
    EXPECT_NE(last[0].find("REPLAY 22:13:25"), std::string::npos) << last[0];
    const auto has = [](const std::vector<std::string>& lines, const std::string& s) {
        for (const auto& l : lines)
            if (l.find(s) != std::string::npos) return true;
        return false;
    };
    // The first book's bid is 1'000'000, the second's 1'000'001, so the extra decimals appear on
    // the later screen.
    EXPECT_TRUE(has(first, "100.00")) << "bid of the first book";
    EXPECT_TRUE(has(last, "100.0001")) << "bid of the second book";
}

}  // namespace
}  // namespace zx::tui
