/*
 * Lays out and draws the bar of numbered tabs, a passing message and right-aligned status items,
 * and reports the bar's height and where each tab lies. Sizing, tab positions and drawing all
 * build the tabs with tab_spans and place a message through layout_message, so they agree on
 * whether it sits beside the tabs or covers them. The height has to be asked for first, with the
 * same model and width that are then drawn. Nothing is kept between calls; the palette is read
 * again in each.
 */
#include "client-tui/ui/top_bar.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/screens.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "client-tui/ui/theme.hpp"
#include "term/columns.hpp"

namespace zx::tui {
namespace {

// Tabs are numbered from 1, so a `lit` of 0 highlights none of them. The separators are spans of
// their own holding exactly one space, and tab_columns relies on that to tell them from tabs.
std::vector<term::Span> tab_spans(std::uint8_t lit, const Palette& p) {
    std::vector<term::Span> spans;
    for (std::size_t i = 0; i < kTabs.size(); ++i) {
        const std::size_t digit = i + 1;
        if (!spans.empty()) spans.emplace_back(" ");
        const term::Style style =
            digit == lit ? bold_style(p.accent).with_mod(term::mod::reversed) : fg_style(p.muted);
        spans.emplace_back(fmt::format(" {}:{} ", digit, label(kTabs[i].label)), style);
    }
    return spans;
}

std::size_t width_of(const std::vector<term::Span>& spans) {
    std::size_t w = 0;
    for (const auto& s : spans)
        w += term::display_width(s.content);
    return w;
}

// The status items in the order they are drawn, each with its rank (0 kept first).
std::vector<std::pair<term::Span, int>> status_items(const TopBarModel& m, const Palette& p) {
    // Position in this list is the drawing order and the number is the priority, so the two can be
    // changed separately. Ranks must stay within 0 to 5, and the list within six items, because
    // draw_status loops over those ranks and keeps one flag per item.
    return {
        {{fmt::format(" {} ", m.user), fg_style(p.info)}, 1},
        {{!m.connected ? "○ "
          : m.silent   ? "◐ "
                       : "● ",
          fg_style(!m.connected ? p.red
                   : m.silent   ? p.warn
                                : p.green)},
         0},
        {{fmt::format("[L]{}:{} ", label(L::lang), label(L::lang_name)), fg_style(p.muted)}, 4},
        {{fmt::format("[T]{}:{} ", label(L::theme), theme_name(theme_index())), fg_style(p.muted)},
         5},
        {{fmt::format("[H]{} ", label(L::help)), fg_style(p.muted)}, 3},
        {{fmt::format("[Q]{} ", label(L::quit)), fg_style(p.muted)}, 2},
    };
}

// The items that fit `room` columns, best rank first, drawn right-aligned in their order.
void draw_status(term::Buffer& buf, std::uint16_t right, std::uint16_t y, std::size_t room,
                 const TopBarModel& m, const Palette& p) {
    auto items = status_items(m, p);
    std::array<bool, 6> keep{};
    std::size_t used = 0;
    // Greedy by rank: an item that does not fit is passed over, but a later and shorter one may
    // still be taken. With 8 columns left, an item 10 wide is dropped and a lower-ranked one 7
    // wide is kept.
    for (int rank = 0; rank < 6; ++rank) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i].second != rank) continue;
            const std::size_t w = term::display_width(items[i].first.content);
            if (used + w <= room) {
                keep[i] = true;
                used += w;
            }
        }
    }
    std::vector<term::Span> spans;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (keep[i]) spans.push_back(std::move(items[i].first));
    }
    // `used` never exceeds `room`, and the callers pass a room no wider than the bar, so the
    // subtraction cannot wrap below zero.
    buf.set_line(static_cast<std::uint16_t>(right - used), y, term::Line(std::move(spans)),
                 static_cast<std::uint16_t>(used));
}

term::Style message_style(MessageTone tone, const Palette& p) {
    switch (tone) {
        case MessageTone::Error:
            return bold_style(p.red).with_bg(p.bg);
        case MessageTone::Prompt:
        case MessageTone::Progress:
            return bold_style(p.warn).with_bg(p.bg);
        case MessageTone::Info:
            // Info leaves the switch for the return below, which also serves a value outside the
            // enum.
            break;
    }
    return bold_style(p.info).with_bg(p.bg);
}

// Where the message goes: beside the tabs, or over them and wrapped into `lines`.
struct MessageLayout {
    bool beside = false;
    std::vector<std::string> lines;
};

// Without a message the result is empty: not beside, and no lines. The 2 is the gap drawn between
// tabs and message. On a bar 80 wide with 40 columns of tabs, a message of 38 goes beside them,
// while one of 39 is wrapped.
MessageLayout layout_message(const TopBarModel& m, std::uint16_t w, std::size_t tabs_w) {
    MessageLayout out;
    if (!m.message) return out;
    if (tabs_w + 2 + term::display_width(*m.message) <= w) {
        out.beside = true;
        return out;
    }
    // Wrapping leaves room for the space that draw_top_bar puts on either side of each line, so a
    // bar 80 wide wraps at 78. A bar of 2 columns or fewer uses its full width, since subtracting
    // would give zero or wrap around.
    out.lines = term::wrap_words(*m.message, static_cast<std::uint16_t>(w > 2 ? w - 2 : w));
    return out;
}

}  // namespace

std::uint16_t top_bar_height(const TopBarModel& m, std::uint16_t width, std::uint16_t max_rows) {
    const Palette p = palette();
    const MessageLayout l = layout_message(m, width, width_of(tab_spans(m.lit_tab, p)));
    // A missing message and one beside the tabs both yield no lines, yet the bar still takes one
    // row.
    const std::size_t rows = std::max<std::size_t>(l.lines.size(), 1);
    // A `max_rows` of 0 counts as 1, which also keeps the upper bound of the clamp from falling
    // below the lower one. Five wrapped lines with a limit of 3 give 3 rows, and draw_top_bar then
    // stops at the bottom of the bar.
    return static_cast<std::uint16_t>(
        std::clamp<std::size_t>(rows, 1, std::max<std::uint16_t>(max_rows, 1)));
}

std::vector<std::pair<std::uint16_t, std::uint16_t>> tab_columns(const TopBarModel& m,
                                                                 std::uint16_t width) {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> out;
    const std::vector<term::Span> tabs = tab_spans(m.lit_tab, palette());
    if (m.message && !layout_message(m, width, width_of(tabs)).beside) return out;
    // Columns count from the bar's left edge, not the screen's. With a four-column label the first
    // tab, \" 1:ABCD \", covers 0 to 8, the separator takes column 8 and the second tab starts at
    // 9.
    std::size_t left = 0;
    for (const term::Span& s : tabs) {
        const std::size_t w = term::display_width(s.content);
        const auto end = static_cast<std::uint16_t>(std::min<std::size_t>(left + w, width));
        if (s.content != " ") out.emplace_back(static_cast<std::uint16_t>(left), end);
        left += w;
    }
    return out;
}

void draw_top_bar(term::Buffer& buf, term::Rect bar, const TopBarModel& m) {
    if (bar.empty()) return;
    const Palette p = palette();
    const std::uint16_t w = bar.width;
    const std::uint16_t y = bar.y;
    buf.set_style(bar, fg_style(p.fg).with_bg(p.bg));
    // Spaces are written over each row, so text already in those cells does not remain beside
    // shorter content.
    for (std::uint16_t row = bar.y; row < bar.bottom(); ++row)
        buf.set_string(bar.x, row, std::string(w, ' '), fg_style(p.fg).with_bg(p.bg), w);

    const std::vector<term::Span> tabs = tab_spans(m.lit_tab, p);
    const std::size_t tabs_w = width_of(tabs);
    // One column stays free between tabs and status. The test comes first because the subtraction
    // is unsigned and would wrap on a narrow bar.
    std::size_t status_room = w > tabs_w + 1 ? w - tabs_w - 1 : 0;
    const MessageLayout l = layout_message(m, w, tabs_w);

    if (!m.message) {
        buf.set_line(bar.x, y, term::Line(tabs), w);
        draw_status(buf, bar.right(), y, status_room, m, p);
        return;
    }

    const term::Style style = message_style(m.tone, p);
    // Beside the tabs the message outranks the whole status area, which gets what is left.
    if (l.beside) {
        std::vector<term::Span> spans = tabs;
        spans.emplace_back("  ");
        spans.emplace_back(*m.message, style);
        buf.set_line(bar.x, y, term::Line(std::move(spans)), w);
        // Counts the tabs, the gap of 2, the message and one free column before the status. With a
        // width of 80, tabs of 40 and a message of 20, `used` is 63 and the status gets 17.
        const std::size_t used = tabs_w + 2 + term::display_width(*m.message) + 1;
        draw_status(buf, bar.right(), y, w > used ? w - used : 0, m, p);
        return;
    }
    // Over the tabs, one space in from the edge; wrapped onto the bar's own rows below.
    for (std::size_t i = 0; i < l.lines.size() && y + i < bar.bottom(); ++i) {
        const auto row = static_cast<std::uint16_t>(y + i);
        const std::string shown = " " + l.lines[i] + " ";
        const std::size_t shown_w = term::display_width(shown);
        buf.set_style(term::Rect{bar.x, row,
                                 static_cast<std::uint16_t>(std::min<std::size_t>(shown_w, w)), 1},
                      style);
        buf.set_string(bar.x, row, shown, style, w);
        // The status items share only the first row, so the first line alone decides their room;
        // it replaces the value computed from the tabs, which are covered here.
        if (i == 0) status_room = w > shown_w + 1 ? w - shown_w - 1 : 0;
    }
    draw_status(buf, bar.right(), y, status_room, m, p);
}

}  // namespace zx::tui
