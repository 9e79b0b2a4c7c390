#include "client-tui/ui/widgets/event_log.hpp"

#include <chrono>
#include <utility>

#include <fmt/format.h>

#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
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

void draw_event_log(term::Buffer& buf, term::Rect area, const DashboardState& state) {
    const auto lock = state.read_lock();
    const Palette p = palette();
    const term::Block block = panel_block(fmt::format(" {} ", label(L::event_log_title)));
    block.render(area, buf);
    const term::Rect inner = block.inner(area);

    term::Paragraph para;
    const auto& log = state.data().event_log;
    if (log.empty()) {
        para.text = {term::Line(""),
                     term::Line(fmt::format("  {}", label(L::waiting_events)), fg_style(p.muted))};
    } else {
        for (auto it = log.rbegin(); it != log.rend() && para.text.size() < inner.height; ++it) {
            term::Span level;
            switch (it->level) {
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
            para.text.push_back(term::Line(std::vector<term::Span>{
                term::Span(event_time_of_day(to_intervals_since_1601(it->at)) + "  ",
                           fg_style(p.muted)),
                std::move(level), term::Span(it->text, fg_style(p.fg))}));
        }
    }
    para.render(inner, buf);
}

}  // namespace zx::tui
