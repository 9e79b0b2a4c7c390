#include "client-tui/ui/widgets/event_log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "client-tui/ui/theme.hpp"
#include "term/text.hpp"
#include "tests/client-tui/fixtures.hpp"
#include "tests/client-tui/widgets/screen_helpers.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;
using namespace std::chrono;

// 2024-03-15 23:30:00 UTC.
const system_clock::time_point k2330Utc{seconds(1'710'545'400)};

TEST(EventTime, UtcFromIntervalsSince1601) {
    constexpr std::int64_t kEpoch = 116'444'736'000'000'000;
    const struct {
        std::int64_t t;
        const char* expected;
    } rows[] = {
        {kEpoch, "00:00:00"},
        {kEpoch - 1, "??:??:??"},
        {0, "??:??:??"},
        {-5, "??:??:??"},
        {133'550'190'000'000'000, "23:30:00"},
        {133'550'190'009'999'999, "23:30:00"},  // within the second
        {INT64_MAX, "02:48:05"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(event_time_of_day(r.t), r.expected) << r.t;
    EXPECT_EQ(to_intervals_since_1601(k2330Utc), 133'550'190'000'000'000);
}

class EventLog : public ::testing::Test {
  protected:
    void add(LogLevel level, std::string text, system_clock::time_point at = k2330Utc) {
        const auto lock = state.write_lock();
        state.data().event_log.push_back({std::move(text), at, level});
    }
    term::Buffer draw(std::uint16_t w, std::uint16_t h) {
        term::Buffer buf(term::Rect{0, 0, w, h});
        draw_event_log(buf, buf.area(), state);
        return buf;
    }

    DisplayReset reset;
    DashboardState state;
};

TEST_F(EventLog, NewestFirstWithLevelLabelsAndColours) {
    add(LogLevel::Info, "first");
    add(LogLevel::Warn, "second");
    add(LogLevel::Err, "third");
    const term::Buffer buf = draw(40, 5);
    const Palette p = palette();

    EXPECT_TRUE(buf.row_text(0).starts_with("╭ EVENT LOG ─"));
    EXPECT_EQ(buf.row_text(1), "│" + term::pad_right("23:30:00  ERR  third", 38) + "│");
    EXPECT_EQ(buf.row_text(2), "│" + term::pad_right("23:30:00  WARN second", 38) + "│");
    EXPECT_EQ(buf.row_text(3), "│" + term::pad_right("23:30:00  INFO first", 38) + "│");
    const struct {
        std::uint16_t x, y;
        term::Color fg;
    } cells[] = {
        {1, 1, p.muted}, {11, 1, p.red},   {16, 1, p.fg},
        {11, 2, p.warn}, {11, 3, p.muted}, {16, 3, p.fg},
    };
    for (const auto& c : cells)
        EXPECT_EQ(buf.at(c.x, c.y).fg, c.fg) << c.x << "," << c.y;
}

TEST_F(EventLog, LongTextEndsInAnEllipsisAndOlderEntriesFallOff) {
    for (int i = 0; i < 5; ++i)
        add(LogLevel::Info, "event " + std::to_string(i) + " with a long tail of words");
    const term::Buffer buf = draw(30, 4);
    EXPECT_EQ(buf.row_text(1), "│23:30:00  INFO event 4 with…│");
    EXPECT_EQ(buf.row_text(2), "│23:30:00  INFO event 3 with…│");
    EXPECT_TRUE(buf.row_text(3).starts_with("╰"));
    EXPECT_FALSE(has_text(buf, "event 2"));
}

TEST_F(EventLog, WaitingTextWhenEmpty) {
    const term::Buffer buf = draw(40, 5);
    EXPECT_EQ(buf.row_text(1), "│" + std::string(38, ' ') + "│");
    EXPECT_TRUE(buf.row_text(2).starts_with("│  Waiting for events…"));
    EXPECT_EQ(buf.at(3, 2).fg, palette().muted);
}

TEST_F(EventLog, ChineseKeepsLevelLabelsAndClock) {
    add(LogLevel::Err, "失败");
    toggle_language();
    const term::Buffer buf = draw(40, 4);
    EXPECT_TRUE(has_text(buf, "事件日志"));
    EXPECT_TRUE(buf.row_text(1).starts_with("│23:30:00  ERR  失败"));
    EXPECT_EQ(buf.at(11, 1).fg, palette().red);
}

}  // namespace
}  // namespace zx::tui
