#include "client-tui/ui/widgets/event_log.hpp"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "term/columns.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {
namespace {

constexpr std::int64_t kUnixEpochIn1601Intervals = 116444736000000000;

}  // namespace

std::int64_t to_intervals_since_1601(std::chrono::system_clock::time_point t) {
    const auto ticks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count() / 100;
    return ticks + kUnixEpochIn1601Intervals;
}

std::string event_time_of_day(std::int64_t t) {
    if (t < kUnixEpochIn1601Intervals) return "??:??:??";
    t -= kUnixEpochIn1601Intervals;
    return fmt::format("{:02}:{:02}:{:02}", (t / 36000000000) % 24, (t / 600000000) % 60,
                       (t / 10000000) % 60);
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
    const term::Block block = panel_block(fmt::format(" {} ", label(L::event_log_title)));
    if (m.empty) {
        draw_message_panel(buf, area, block, label(L::waiting_events));
        return;
    }
    block.render(area, buf);
    const term::Rect inner = block.inner(area);
    // Time, two spaces and the five-character level come before the text.
    constexpr std::uint16_t kPrefix = 15;
    const auto text_room =
        static_cast<std::uint16_t>(inner.width > kPrefix ? inner.width - kPrefix : 0);

    term::Paragraph para;
    for (const LogEntry& e : m.entries) {
        term::Span level;
        switch (e.level) {
            case LogLevel::Info:
                level = term::Span("INFO ", fg_style(p.muted));
                break;
            case LogLevel::Warn:
                level = term::Span("WARN ", fg_style(p.warn));
                break;
            case LogLevel::Err:
                level = term::Span("ERR  ", fg_style(p.red));
                break;
        }
        // A line too long for the panel says so with "…" instead of stopping mid-word.
        para.text.push_back(term::Line(std::vector<term::Span>{
            term::Span(event_time_of_day(to_intervals_since_1601(e.at)) + "  ", fg_style(p.muted)),
            std::move(level), term::Span(term::ellipsize(e.text, text_room), fg_style(p.fg))}));
    }
    para.render(inner, buf);
}

}  // namespace zx::tui
