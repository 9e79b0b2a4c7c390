// A misbehaving observer service against the observer thread and its reader: the thread
// forwards what it can, reports the end of the stream once, never connects a second time,
// and runs until it is stopped.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "client-api/feed/encode.hpp"
#include "client-api/observer/obs_protocol.hpp"
#include "client-tui/data/observer.hpp"
#include "tests/fault/harness.hpp"

namespace zx::fault {
namespace {

using Bytes = std::vector<std::byte>;

Bytes message(std::uint16_t kind, std::span<const std::byte> payload,
              std::optional<std::uint32_t> announced = std::nullopt) {
    Bytes out(api::kFeedHeaderSize + payload.size());
    api::write_header(std::span<std::byte, api::kFeedHeaderSize>(out.data(), api::kFeedHeaderSize),
                      kind, announced.value_or(static_cast<std::uint32_t>(payload.size())));
    std::ranges::copy(payload, out.begin() + api::kFeedHeaderSize);
    return out;
}

Bytes fill(std::uint64_t quantity) {
    return message(
        api::kind::kFillReport,
        api::encode(api::FillReport{.user_id = 42, .asset_id = 3, .quantity = quantity}));
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes noise(std::size_t n, std::uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out)
        b = static_cast<std::byte>(gen());
    return out;
}

// What the service does once it has read the login.
struct Play {
    Bytes first;
    std::chrono::milliseconds pause{0};
    Bytes then;
    std::optional<Ending> ending;  // none: hold the connection open
};

Play sends(Bytes first, std::chrono::milliseconds pause = 0ms, Bytes then = {}) {
    return Play{std::move(first), pause, std::move(then), std::nullopt};
}
Play ends(Bytes first, Ending how) {
    return Play{std::move(first), 0ms, {}, how};
}

constexpr auto kReadTimeout = 200ms;

struct ObsRow {
    std::string name;
    Play play;
    std::vector<std::uint64_t> fills;  // quantities forwarded
    std::string ended;                 // how the stream's end is reported; empty: it is not
};
void PrintTo(const ObsRow& r, std::ostream* os) {
    *os << r.name;
}

std::vector<ObsRow> obs_rows() {
    const auto cut = fill(9);
    const Bytes cut_payload(cut.begin(), cut.begin() + 40);
    const Bytes cut_header(cut.begin(), cut.begin() + 10);
    const auto stall = 3 * kReadTimeout;
    return {
        {"blocks_without_the_magic", sends(join({Bytes(48, std::byte{0xAB}), fill(1)})), {1}, ""},
        {"unknown_kind_with_an_odd_payload",
         sends(join({message(999, Bytes(37)), fill(2)})),
         {2},
         ""},
        {"fill_payload_too_short",
         sends(join({message(api::kind::kFillReport, Bytes(90)), fill(3)})),
         {3},
         ""},
        {"quiet_between_messages", sends(fill(1), stall, fill(2)), {1, 2}, ""},
        {"four_gigabyte_payload_announced",
         sends(join({fill(1), message(api::kind::kFillReport, {}, 0xFFFF'FFFF)})),
         {1},
         "Obs stream ended: announced payload of 4294967295 bytes"},
        {"stall_inside_a_payload",
         sends(join({fill(1), cut_payload}), stall, fill(2)),
         {1},
         "Obs stream ended: payload stalled"},
        {"close_after_the_login", ends({}, Ending::Close), {}, "Obs stream ended: "},
        {"reset_after_a_fill", ends(fill(1), Ending::Reset), {1}, "Obs stream ended: "},
        {"close_inside_a_header",
         ends(join({fill(1), cut_header}), Ending::Close),
         {1},
         "Obs stream ended: "},
    };
}

class Observer : public ::testing::TestWithParam<ObsRow> {};

TEST_P(Observer, ForwardWhatCanBeReadAndNeverReconnect) {
    const ObsRow& r = GetParam();
    LoopbackServer service([&](Conn& c, int) {
        Bytes login(api::kObserverLoginMessageSize);
        if (!c.read(login)) return;
        if (!r.play.first.empty() && !c.send(r.play.first)) return;
        if (r.play.pause > 0ms) std::this_thread::sleep_for(r.play.pause);
        if (!r.play.then.empty() && !c.send(r.play.then)) return;
        if (r.play.ending) return c.end(*r.play.ending);
        hold_until_peer_closes(c.socket(), 60s);
    });
    auto state = std::make_shared<DashboardState>();
    EventTap tap(state);
    tui::ObserverTiming timing;
    timing.stats_period = 1h;
    timing.client.read_timeout = kReadTimeout;
    api::RuntimeSession session;
    session.user_id = 42;
    session.token.fill(7);
    Worker worker([&, endpoint = service.endpoint()](chan::Receiver<std::monostate> stop) {
        tui::run_observer(stop, session, endpoint, *state, timing);
    });

    auto ended_lines = [&] {
        return tap.count_logs([](const std::string& t) { return t.starts_with("Obs stream"); });
    };
    ASSERT_TRUE(eventually([&] { return tap.fills().size() >= r.fills.size(); }));
    if (!r.ended.empty()) {
        ASSERT_TRUE(eventually([&] { return ended_lines() > 0; }));
    } else {
        // Long enough for a wrongly ended reader to have said so.
        std::this_thread::sleep_for(2 * kReadTimeout);
    }
    EXPECT_FALSE(worker.returned()) << "the observer thread runs until stopped";
    EXPECT_TRUE(worker.stop());
    tap.finish();
    EXPECT_EQ(tap.fills(), r.fills);
    EXPECT_EQ(service.accepted(), 1) << "the observer connects once per login";
    EXPECT_EQ(ended_lines(), r.ended.empty() ? 0u : 1u);
    if (!r.ended.empty()) {
        const auto texts = tap.log_texts();
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
            return t.starts_with(r.ended);
        })) << ::testing::PrintToString(texts);
    }
}

INSTANTIATE_TEST_SUITE_P(ObserverFaults, Observer, ::testing::ValuesIn(obs_rows()),
                         [](const auto& info) { return info.param.name; });

// Random bytes, whatever they decode to, never bring the thread down.
TEST(ObserverNoise, RandomBytesNeverEndTheThread) {
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        LoopbackServer service([&](Conn& c, int) {
            Bytes login(api::kObserverLoginMessageSize);
            if (!c.read(login)) return;
            // Some of it with the magic in place, so headers with wild lengths come up.
            Bytes bytes = noise(16 * 1024, seed);
            for (std::size_t at = 0; at + 2 <= bytes.size(); at += 24 * (1 + at % 5)) {
                bytes[at] = std::byte{0xEF};
                bytes[at + 1] = std::byte{0xBE};
            }
            if (c.send(bytes)) hold_until_peer_closes(c.socket(), 60s);
        });
        auto state = std::make_shared<DashboardState>();
        EventTap tap(state);
        tui::ObserverTiming timing;
        timing.stats_period = 1h;
        timing.client.read_timeout = 100ms;
        api::RuntimeSession session;
        session.user_id = 42;
        Worker worker([&, endpoint = service.endpoint()](chan::Receiver<std::monostate> stop) {
            tui::run_observer(stop, session, endpoint, *state, timing);
        });
        ASSERT_TRUE(eventually([&] { return tap.events() > 0; }));
        std::this_thread::sleep_for(300ms);
        EXPECT_FALSE(worker.returned());
        EXPECT_TRUE(worker.stop());
        EXPECT_EQ(service.accepted(), 1);
    }
}

}  // namespace
}  // namespace zx::fault
