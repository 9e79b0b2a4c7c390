/*
 * Selects lines from the dashboard's event log and draws them as a panel, as a scrolling pager or
 * as a popup with one full message. Lines are known by a running number rather than an index, so a
 * pager cursor keeps its meaning when old lines are dropped from the front. The two model
 * functions copy entries out of the dashboard data, newest first for the panel and oldest first
 * for the pager, and draw_event_log draws either. Times are converted to 100-nanosecond counts
 * since 1601 and then formatted in UTC.
 */
#include "client-tui/ui/widgets/event_log.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "client-tui/ui/table_view.hpp"
#include "term/columns.hpp"
#include "term/widgets/clear.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {
namespace {

// The span from 1601-01-01 to 1970-01-01: 11644473600 seconds at 10000000 intervals each.
constexpr std::int64_t kUnixEpochIn1601Intervals = 116444736000000000;

}  // namespace

// The division by 100 drops any remainder below one interval. One second after the Unix epoch is
// 1000000000 ns, which gives 10000000 intervals plus the offset.
std::int64_t to_intervals_since_1601(std::chrono::system_clock::time_point t) {
    const auto ticks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count() / 100;
    return ticks + kUnixEpochIn1601Intervals;
}

std::string event_time_of_day(std::int64_t t) {
    // Ruling out earlier instants keeps the remainders below from going negative.
    if (t < kUnixEpochIn1601Intervals) return "??:??:??";
    t -= kUnixEpochIn1601Intervals;
    // The divisors are an hour, a minute and a second in intervals. 37230000000 intervals past the
    // epoch give hour 1, minute 62 % 60 = 2 and second 3723 % 60 = 3, so "01:02:03".
    return fmt::format("{:02}:{:02}:{:02}", (t / 36000000000) % 24, (t / 600000000) % 60,
                       (t / 10000000) % 60);
}

namespace {

// The number of the oldest line kept. Lines put in by hand (tests) count from 0.
std::uint64_t first_number(const DashboardData& d) {
    // With 1200 lines logged and 500 kept, the oldest has number 700 and the newest 1199. Taking
    // the larger value keeps the subtraction from wrapping when lines were added without raising
    // the total.
    const std::uint64_t total = std::max<std::uint64_t>(d.event_log_total, d.event_log.size());
    return total - d.event_log.size();
}

// Each text is padded to five characters so that messages line up; draw_event_log counts on that
// width in kPrefix.
term::Span level_span(LogLevel level, const Palette& p) {
    switch (level) {
        case LogLevel::Info:
            return term::Span("INFO ", fg_style(p.muted));
        case LogLevel::Warn:
            return term::Span("WARN ", fg_style(p.warn));
        case LogLevel::Err:
            return term::Span("ERR  ", fg_style(p.red));
    }
    return term::Span("INFO ", fg_style(p.muted));
}

}  // namespace

std::vector<std::uint64_t> log_lines_shown(const DashboardData& d, LogLevel min) {
    std::vector<std::uint64_t> out;
    const std::uint64_t first = first_number(d);
    for (std::size_t i = 0; i < d.event_log.size(); ++i) {
        // Relies on LogLevel values rising with severity. The numbers come out in ascending order,
        // which the binary search in event_log_pager_model needs.
        if (d.event_log[i].level >= min) out.push_back(first + i);
    }
    return out;
}

// Checking the lower bound first keeps the unsigned subtraction from wrapping. The pointer leads
// into d.event_log, so it must not outlive that entry.
const LogEntry* log_line(const DashboardData& d, std::uint64_t number) {
    const std::uint64_t first = first_number(d);
    if (number < first || number - first >= d.event_log.size()) return nullptr;
    return &d.event_log[number - first];
}

EventLogModel event_log_pager_model(const DashboardData& d, std::size_t room, const LogView& v) {
    EventLogModel m;
    m.pager = true;
    // Describes the whole log, not the filtered lines: when the level filter hides everything, the
    // pager shows a bare panel instead of the waiting message.
    m.empty = d.event_log.empty();
    m.min_level = v.min_level;
    const std::vector<std::uint64_t> lines = log_lines_shown(d, v.min_level);
    if (lines.empty()) return m;
    // Without a cursor the pager follows the newest line.
    std::size_t at = lines.size() - 1;
    if (v.cursor) {
        // The line read, or the last one before it when it is no longer shown.
        const auto it = std::upper_bound(lines.begin(), lines.end(), *v.cursor);
        at = it == lines.begin() ? 0 : static_cast<std::size_t>(it - lines.begin()) - 1;
    }
    const std::size_t first = first_visible(lines.size(), at, room);
    for (std::size_t i = first; i < lines.size() && i < first + room; ++i) {
        // The lookup cannot return null here, because the numbers were just taken from the same
        // log.
        m.entries.push_back(*log_line(d, lines[i]));
        m.numbers.push_back(lines[i]);
    }
    // Left empty while following the newest line, so no row is highlighted then.
    if (v.cursor) m.cursor_row = at - first;
    // With 50 lines, a window starting at 10 and 20 entries copied, 20 newer lines remain below.
    m.newer = lines.size() - first - m.entries.size();
    return m;
}

EventLogModel event_log_model(const DashboardData& d, std::size_t room) {
    EventLogModel m;
    m.empty = d.event_log.empty();
    for (auto it = d.event_log.rbegin(); it != d.event_log.rend() && m.entries.size() < room; ++it)
        m.entries.push_back(*it);
    return m;
}

void draw_event_log(term::Buffer& buf, term::Rect area, const EventLogModel& m) {
    const Palette p = palette();
    std::string title = fmt::format(" {} ", label(L::event_log_title));
    if (m.min_level != LogLevel::Info) {
        title += fmt::format("· {} ",
                             label(m.min_level == LogLevel::Warn ? L::log_warn_up : L::log_errors));
    }
    const term::Block block = panel_block(std::move(title));
    if (m.empty) {
        draw_message_panel(buf, area, block, label(L::waiting_events));
        return;
    }
    block.render(area, buf);
    const term::Rect inner = block.inner(area);
    // Time, two spaces and the five-character level come before the text.
    constexpr std::uint16_t kPrefix = 15;
    // Stops at 0 on a narrow panel, where the unsigned result would otherwise wrap to a huge
    // width.
    const auto text_room =
        static_cast<std::uint16_t>(inner.width > kPrefix ? inner.width - kPrefix : 0);

    term::Paragraph para;
    for (const LogEntry& e : m.entries) {
        // A line too long for the panel says so with "…" instead of stopping mid-word.
        para.text.push_back(term::Line(std::vector<term::Span>{
            term::Span(event_time_of_day(to_intervals_since_1601(e.at)) + "  ", fg_style(p.muted)),
            level_span(e.level, p),
            term::Span(term::ellipsize(e.text, text_room), fg_style(p.fg))}));
    }
    para.render(inner, buf);
    // Restyles the row after the text is in the buffer, so the highlight covers the full inner
    // width, not just the characters of the line.
    if (m.cursor_row && *m.cursor_row < inner.height) {
        buf.set_style(term::Rect{inner.x, static_cast<std::uint16_t>(inner.y + *m.cursor_row),
                                 inner.width, 1},
                      selected_row_style(p.selection));
    }
    if (m.newer > 0 && area.height >= 2) {
        // The translated label is itself the format string and is parsed at run time, so each
        // language's text must accept the one count passed here.
        const std::string mark =
            fmt::format(" {} ", fmt::format(fmt::runtime(label(L::log_newer)), m.newer));
        const auto w = static_cast<std::uint16_t>(term::display_width(mark));
        // Placed on the bottom border, two columns from the right edge, and left out unless two
        // columns also remain on the left.
        if (w + 4 <= area.width) {
            buf.set_string(static_cast<std::uint16_t>(area.right() - 2 - w),
                           static_cast<std::uint16_t>(area.bottom() - 1), mark,
                           bold_style(p.warn).with_bg(p.bg), w);
        }
    }
}

void draw_log_popup(term::Buffer& buf, term::Rect screen, const LogEntry& e) {
    const Palette p = palette();
    const auto width = static_cast<std::uint16_t>(std::min<int>(screen.width - 4, 100));
    if (width < 20 || screen.height < 6) return;
    // Two columns go to the borders and two to the indent put before each wrapped line.
    const auto text_width = static_cast<std::uint16_t>(width - 4);
    std::vector<std::string> lines = term::wrap_words(e.text, text_width);
    // The four extra rows are two borders, the blank line above the text and a spare one below. A
    // message too tall for the screen is cut at the bottom, since the popup does not scroll.
    const auto height =
        static_cast<std::uint16_t>(std::min<std::size_t>(lines.size() + 4, screen.height - 2));
    const term::Rect area{static_cast<std::uint16_t>(screen.x + (screen.width - width) / 2),
                          static_cast<std::uint16_t>(screen.y + (screen.height - height) / 2),
                          width, height};
    // Wipes the cells underneath first, so the screen behind does not show through where the popup
    // has no text.
    term::Clear{}.render(area, buf);
    term::Paragraph para;
    term::Block block =
        panel_block(fmt::format(" {} {} ", event_time_of_day(to_intervals_since_1601(e.at)),
                                level_span(e.level, p).content));
    block.border_set = term::borders::double_line;
    para.block = std::move(block);
    para.text.push_back(term::Line(""));
    for (const std::string& l : lines)
        para.text.push_back(term::Line(fmt::format("  {}", l), fg_style(p.fg)));
    para.render(area, buf);
}

}  // namespace zx::tui
