#include "client-tui/ui/widgets/feed_health.hpp"

#include <gtest/gtest.h>

#include "client-tui/ui/theme.hpp"
#include "tests/client-tui/fixtures.hpp"
#include "tests/client-tui/widgets/screen_helpers.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Messages per second over the five whole seconds before now, and the last message's age.
TEST(FeedHealth, RateOverTheLastFiveSecondsAndAge) {
    const Clock::time_point t0{1000s};
    FeedCounters c;
    EXPECT_FALSE(c.read(t0).since_last);
    for (int s = 0; s < 8; ++s)
        c.messages(10, t0 + std::chrono::seconds(s) + 100ms);
    const auto v = c.read(t0 + 8s + 500ms);
    EXPECT_DOUBLE_EQ(v.per_second, 10.0) << "seconds 3 to 7, not the older ones";
    EXPECT_EQ(v.since_last, 1400ms);
    EXPECT_DOUBLE_EQ(c.read(t0 + 30s).per_second, 0.0) << "long quiet: old buckets do not count";
}

// A relay that stops sending turns its part of the line to warn once 5 s pass, and back when
// it sends again; a trading connection's quiet between requests never does.
TEST(FeedHealth, AConnectedFeedThatFallsSilentIsAWarning) {
    DisplayReset reset;
    const Palette p = palette();
    const Clock::time_point t0{1000s};
    FeedHealth h;
    h[Feed::Relay].set_state(FeedState::Connected, t0);
    h[Feed::Trading].set_state(FeedState::Connected, t0);
    h[Feed::Relay].messages(3, t0);
    h[Feed::Trading].messages(1, t0);
    auto relay_colour = [&](Clock::time_point now) {
        term::Buffer buf(term::Rect{0, 0, 80, 1});
        draw_feed_health(buf, buf.area(), feed_health_model(h, now));
        const auto at = find_text(buf, "RELAY");
        EXPECT_TRUE(at) << screen_text(buf);
        return at ? buf.at(at->x, at->y).fg : term::Color{};
    };
    EXPECT_EQ(relay_colour(t0 + 4s), p.green);
    EXPECT_EQ(relay_colour(t0 + 5500ms), p.warn);
    EXPECT_FALSE(feed_health_model(h, t0 + 60s).items[2].silent);
    h[Feed::Relay].messages(1, t0 + 7s);
    EXPECT_EQ(relay_colour(t0 + 7s + 100ms), p.green);
    h[Feed::Relay].set_state(FeedState::Reconnecting, t0 + 7s);
    EXPECT_EQ(relay_colour(t0 + 7s + 100ms), p.warn);
}

// The line lists what the runtime offers; a trading connection not asked for yet is idle,
// not down; a relay that connects and never sends is silent once the limit passes, said in
// words as well as in colour.
TEST(FeedHealth, OfferedFeedsIdleTradingAndASilenceSinceConnecting) {
    DisplayReset reset;
    const Clock::time_point t0{1000s};
    FeedHealth h;
    h[Feed::Arena].set_offered(false);
    h[Feed::Relay].set_state(FeedState::Connected, t0);
    h[Feed::Observer].set_state(FeedState::Connected, t0);
    h[Feed::Observer].messages(1, t0 + 3s);
    const auto line = [&](Clock::time_point now) {
        term::Buffer buf(term::Rect{0, 0, 100, 1});
        draw_feed_health(buf, buf.area(), feed_health_model(h, now));
        return buf;
    };
    term::Buffer buf = line(t0 + 4s);
    EXPECT_TRUE(has_text(buf, "RELAY ● 0.0/s ")) << buf.row_text(0);
    EXPECT_TRUE(has_text(buf, "TRADE idle")) << buf.row_text(0);
    EXPECT_FALSE(has_text(buf, "ARENA")) << buf.row_text(0);
    EXPECT_EQ(buf.at(find_text(buf, "RELAY")->x, 0).fg, palette().green);

    buf = line(t0 + 6s);
    EXPECT_TRUE(has_text(buf, "RELAY ● silent 6s")) << buf.row_text(0);
    EXPECT_EQ(buf.at(find_text(buf, "RELAY")->x, 0).fg, palette().warn);
    EXPECT_FALSE(has_text(buf, "OBS ● silent")) << "it sent 3 s after connecting";

    h[Feed::Trading].set_state(FeedState::Connected, t0);
    h[Feed::Trading].set_state(FeedState::Down, t0);
    EXPECT_TRUE(has_text(line(t0 + 6s), "TRADE ○")) << "a connection that went is down";
}

TEST(FeedHealth, TheLineGivesUpAgesThenRatesBeforeItIsCut) {
    const Clock::time_point t0{1000s};
    FeedHealth h;
    for (std::size_t i = 0; i < kFeedCount; ++i) {
        h.feeds[i].set_state(FeedState::Connected, t0);
        h.feeds[i].messages(1234, t0);
    }
    const FeedHealthModel m = feed_health_model(h, t0 + 2s);
    for (const std::uint16_t w : {40, 60, 80, 120}) {
        term::Buffer buf(term::Rect{0, 0, w, 1});
        draw_feed_health(buf, buf.area(), m);
        const std::string line = buf.row_text(0);
        for (const char* name : {"RELAY ●", "OBS ●", "TRADE ●", "ARENA ●"})
            EXPECT_NE(line.find(name), std::string::npos) << w << ": " << line;
        if (w >= 120) {
            EXPECT_NE(line.find("246.8/s 2s"), std::string::npos) << line;
        }
    }
}

}  // namespace
}  // namespace zx::tui
