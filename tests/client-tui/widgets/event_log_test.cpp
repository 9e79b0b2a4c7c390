/*
 * Covers the event log in two forms: a small panel that lists the newest entry first, and a full
 * screen pager that keeps the newest line at the bottom. The panel tests append entries straight
 * to the state and read exact rows and cells. The pager tests run a whole App instead, feeding
 * lines through apply_event and driving it with key presses, because scrolling, filtering and the
 * popup live in the view between draws. The clock conversion used for event times is checked
 * first, on its own.
 */
#include "client-tui/ui/widgets/event_log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "client-tui/keys.hpp"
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

// The unit is 100 ns, so (133'550'190'000'000'000 - 116'444'736'000'000'000) / 10'000'000 gives
// 1'710'545'400 Unix seconds, which is 23:30:00. Times before 1970 give question marks, even one
// interval before. The largest value leaves 10'085 seconds after whole days, hence 02:48:05.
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
    // Appending puts the newest entry at the back, so the panel has to walk the log in reverse.
    // Nothing here numbers the entries, unlike the path the pager fixture takes.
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
    // The label is padded to four cells, so ERR is followed by two spaces and the text starts at
    // column 16 for each level.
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
    // A height of 4 leaves two body rows for five entries. The inner width is 28: the time and
    // label take 15 cells, leaving 13 for "event 4 with…".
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
    // The first body row stays blank and the waiting text goes on the second, indented by two
    // cells.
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

namespace zx::tui {
namespace {

using term::KeyCode;

bool contains(const std::string& s, std::string_view needle) {
    return s.find(needle) != std::string::npos;
}

// The Log screen as a pager: lines come through the aggregator's own path, so they are numbered.
class LogPager : public ::testing::Test {
  protected:
    // Key handling and drawing both depend on the current screen, so it is set before a test sends
    // its first key.
    LogPager() { app.view.screen = Screen::EventLog; }
    void log(LogLevel level, std::string text) {
        {
            const auto lock = app.hub->write_lock();
            apply_event(app.hub->data(), ev::Log{level, std::move(text)});
        }
        // The generation is bumped after the write lock is released, once the new line is in
        // place.
        app.hub->bump_generation();
    }
    void press(KeyCode k, int times = 1) {
        for (int i = 0; i < times; ++i)
            handle_dashboard_key(app, testing::key(k));
    }
    // The body rows of the log panel at 80x24 (rows 2 to 21 less the feed line).
    std::string screen() { return testing::screen_text(testing::draw(app, 80, 24)); }

    testing::DisplayReset reset;
    App app = testing::dashboard_app();
};

TEST_F(LogPager, ScrolledBackNewLinesDoNotMoveWhatIsReadAndAMarkCountsThem) {
    // Errors fall on 7, 57, 107 and so on up to 257. That makes 257 the newest line left when the
    // filter hides Info, since the ten lines added later are Info too.
    for (int i = 0; i < 300; ++i)
        log(i % 50 == 7 ? LogLevel::Err : LogLevel::Info, fmt::format("line {:03}", i));
    std::string s = screen();
    EXPECT_TRUE(contains(s, "line 299")) << s;
    EXPECT_FALSE(contains(s, "newer ↓"));
    const auto bottom_of = [](const std::string& text) {
        // The last "line NNN" on the screen: the pager's bottom line.
        return text.substr(text.rfind("line "), 8);
    };
    EXPECT_EQ(bottom_of(s), "line 299") << "the newest line is at the bottom";

    press(KeyCode::PageUp, 12);  // past 200 lines back
    press(KeyCode::Up);
    s = screen();
    const std::string read = bottom_of(s);
    EXPECT_LT(read, "line 099") << s;
    for (int i = 300; i < 310; ++i)
        log(LogLevel::Info, fmt::format("line {:03}", i));
    s = screen();
    EXPECT_EQ(bottom_of(s), read) << "new lines leave the page where it was\n" << s;
    const std::size_t newer = 309 - std::stoul(read.substr(5));
    EXPECT_TRUE(contains(s, fmt::format("{} newer ↓", newer))) << s;

    press(KeyCode::Home);
    EXPECT_TRUE(contains(screen(), "line 000"));
    press(KeyCode::End);
    // Going to the end also resumes following, so the mark disappears along with the scroll
    // offset.
    s = screen();
    EXPECT_EQ(bottom_of(s), "line 309");
    EXPECT_FALSE(contains(s, "newer ↓")) << "at the end it follows again";

    handle_dashboard_key(app, testing::ch('e'));  // warn and up: the errors only here
    s = screen();
    EXPECT_TRUE(contains(s, "line 257")) << s;
    EXPECT_FALSE(contains(s, "line 258"));
    handle_dashboard_key(app, testing::ch('e'));
    handle_dashboard_key(app, testing::ch('e'));
    EXPECT_TRUE(contains(screen(), "line 308")) << "round to all levels";
}

TEST_F(LogPager, EnterShowsTheLineWholeAndTheNextKeyClosesIt) {
    // The text is far wider than the 80-cell screen, so its closing words can show only if the
    // popup wraps it.
    const std::string long_text =
        "Cancel connection failed (IRON, asset 7): " + std::string(120, 'x') + " the very end";
    log(LogLevel::Err, long_text);
    log(LogLevel::Info, "after");
    std::string s = screen();
    EXPECT_FALSE(contains(s, "the very end")) << "cut in the panel";
    // The newest line, "after", is at the bottom, so one step up reaches the long one before Enter
    // opens it.
    press(KeyCode::Up);
    press(KeyCode::Enter);
    s = screen();
    EXPECT_TRUE(contains(s, "the very end")) << s;
    EXPECT_TRUE(contains(s, "Cancel connection failed (IRON, asset 7)"));
    press(KeyCode::Esc);
    EXPECT_FALSE(contains(screen(), "the very end"));
    EXPECT_EQ(app.view.screen, Screen::EventLog) << "Esc closed the popup only";
}

}  // namespace
}  // namespace zx::tui
