/*
 * Condenses the feeds' counters and the recorder's status into a single status line.
 * feed_health_model takes one reading per feed and decides which feeds count as silent or idle;
 * draw_feed_health then lays out the offered ones, retrying with less detail until the line fits.
 * The model guarantees that a silent item has an age, and the drawing code relies on this.
 */
#include "client-tui/ui/widgets/feed_health.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "client-tui/ui/format.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {
namespace {

// Indexed by the numeric value of Feed, so the order must match that enum.
constexpr std::array<std::string_view, kFeedCount> kNames = {"RELAY", "OBS", "TRADE", "ARENA"};

// The marks differ in shape as well as colour, so the state can be read without colour. Down
// leaves the switch to share the final return with any value outside the enum.
std::string_view state_mark(FeedState s) {
    switch (s) {
        case FeedState::Connected:
            return "●";
        case FeedState::Reconnecting:
            return "◐";
        case FeedState::Down:
            break;
    }
    return "○";
}

}  // namespace

FeedHealthModel feed_health_model(const FeedHealth& h, std::chrono::steady_clock::time_point now,
                                  const api::rec::Recorder* recorder) {
    FeedHealthModel m;
    if (recorder != nullptr) {
        // Read once, so the text and the trouble flag use the same count.
        const std::uint64_t dropped = recorder->dropped();
        // A failure takes precedence over plain drops, and its text includes the dropped count.
        // Without a recorder the field stays empty and nothing is drawn for it.
        if (const auto why = recorder->failure()) {
            m.recording = fmt::format("REC stopped: {} ({} dropped)", *why, dropped);
        } else if (dropped > 0) {
            m.recording = fmt::format("REC {} dropped", dropped);
        } else {
            m.recording = "REC";
        }
        m.recording_trouble = dropped > 0 || recorder->failure().has_value();
    }
    for (std::size_t i = 0; i < kFeedCount; ++i) {
        const auto feed = static_cast<Feed>(i);
        // A snapshot, so the item's state, rate and ages come from the same reading.
        const FeedCounters::View v = h[feed].read(now);
        FeedHealthItem& item = m.items[i];
        item.name = kNames[i];
        item.state = v.state;
        item.per_second = v.per_second;
        item.since_last = v.since_last;
        item.offered = v.offered;
        // A trading connection carries nothing between requests: its quiet is no fault, and
        // before the first one is asked for it is not down either.
        item.silent = feed != Feed::Trading && v.state == FeedState::Connected && v.quiet_for &&
                      *v.quiet_for > kFeedSilentLimit;
        // Replaces the message age with the quiet time that triggered the warning. It also fills
        // the field for a feed that has no last message, which draw_feed_health dereferences for
        // silent items.
        if (item.silent) item.since_last = v.quiet_for;
        // Once a trading connection has been up, losing it shows as down rather than idle.
        item.idle = feed == Feed::Trading && v.state == FeedState::Down && !v.ever_up;
    }
    return m;
}

void draw_feed_health(term::Buffer& buf, term::Rect area, const FeedHealthModel& m) {
    if (area.height == 0) return;
    const Palette p = palette();
    // The ages go first when the line is short, then the rates; names and states stay.
    for (int detail = 2; detail >= 0; --detail) {
        std::vector<term::Span> spans;
        std::size_t width = 0;
        for (const FeedHealthItem& item : m.items) {
            // A feed that is not offered takes no space, so the others may keep more detail.
            if (!item.offered) continue;
            const term::Color tone = item.silent                          ? p.warn
                                     : item.state == FeedState::Connected ? p.green
                                     : item.state == FeedState::Down      ? p.muted
                                                                          : p.warn;
            std::string text = fmt::format(" {} {}", item.name, state_mark(item.state));
            if (item.idle) {
                text = fmt::format(" {} {}", item.name, label(L::feed_idle));
            } else if (item.silent) {
                // The word, not only the colour, and how long.
                text += fmt::format(" {} {}", label(L::feed_silent), format_age(*item.since_last));
            } else {
                if (detail >= 1 && item.state != FeedState::Down) {
                    text += fmt::format(" {:.1f}/s", item.per_second);
                }
                if (detail >= 2 && item.since_last && item.state != FeedState::Down) {
                    text += fmt::format(" {}", format_age(*item.since_last));
                }
            }
            text += " ";
            // Counts display columns rather than bytes, because the state marks take several bytes
            // each in UTF-8.
            width += term::display_width(text);
            spans.emplace_back(std::move(text), item.silent ? bold_style(tone) : fg_style(tone));
        }
        // Counted before the fit test, so a long failure message can push out the feeds' ages and
        // rates.
        if (m.recording) {
            std::string text = fmt::format(" {} ", *m.recording);
            width += term::display_width(text);
            spans.emplace_back(std::move(text),
                               m.recording_trouble ? bold_style(p.warn) : fg_style(p.green));
        }
        // Level 0 is drawn even when it is too wide, so the line does not vanish on a narrow
        // terminal.
        if (width <= area.width || detail == 0) {
            term::Paragraph para;
            para.text = {term::Line(std::move(spans))};
            para.style = fg_style(p.fg).with_bg(p.bg);
            para.render(area, buf);
            return;
        }
    }
}

}  // namespace zx::tui
