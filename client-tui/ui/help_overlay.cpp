#include "client-tui/ui/help_overlay.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "client-tui/keys.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "client-tui/ui/theme.hpp"
#include "term/columns.hpp"
#include "term/layout.hpp"
#include "term/text.hpp"
#include "term/widgets/block.hpp"
#include "term/widgets/clear.hpp"

namespace zx::tui {
namespace {

using term::Length;
using term::Min;

// One row of the overlay before it is fitted to a column: the keys (or a sign of the legend)
// and what they do, or a section's title.
struct HelpEntry {
    std::string keys;
    std::string text;
    bool title = false;
    bool note = false;  // the kill switch's note under its row, in the warning colour
};

struct Section {
    std::vector<HelpEntry> entries;
};

// The signs the screens use without words, explained once.
constexpr std::pair<std::string_view, L> kLegend[] = {
    {"● ◐ ○", L::legend_feeds},      {"▶", L::legend_selected},
    {"◆", L::legend_my_level},       {"k:3", L::legend_kill_count},
    {"P(t) P(0)", L::legend_values}, {"R(t)", L::legend_return},
    {"FRZN", L::legend_frozen},      {"stale 12s", L::legend_stale},
    {"Mouse", L::help_mouse},        {"Shift+drag", L::help_mouse_select},
};

std::vector<Section> help_sections(const std::optional<std::string>& kill_note, bool replay) {
    std::vector<Section> sections;
    std::optional<L> current;
    // The key rows come from the key table itself, so the overlay lists exactly what the keys do.
    for (const KeyBinding& b : key_bindings()) {
        if (b.help_keys.empty() || (b.section == L::help_replay && !replay)) continue;
        if (current != b.section) {
            sections.push_back({{HelpEntry{"", std::string(label(b.section)), true}}});
            current = b.section;
        }
        std::string_view keys = b.help_keys;
        keys.remove_prefix(std::min(keys.find_first_not_of(' '), keys.size()));
        sections.back().entries.push_back(HelpEntry{std::string(keys), std::string(label(b.text))});
        if (b.action == Action::Kill && kill_note) {
            sections.back().entries.push_back(HelpEntry{"", *kill_note, false, true});
        }
    }
    Section legend{{HelpEntry{"", std::string(label(L::help_legend)), true}}};
    for (const auto& [sign, text] : kLegend)
        legend.entries.push_back(HelpEntry{std::string(sign), std::string(label(text))});
    sections.push_back(std::move(legend));
    return sections;
}

// The lines of one section in a column `width` wide: long texts wrap under their own column.
std::vector<term::Line> section_lines(const Section& s, std::uint16_t width) {
    const Palette p = palette();
    // The keys' column: the longest keys of the section and a space, at least as wide as
    // "  Ctrl+C/Q " so that the sections line up.
    std::size_t longest = 8;
    for (const HelpEntry& e : s.entries)
        if (!e.title && !e.note) longest = std::max(longest, term::display_width(e.keys));
    const auto key_width =
        static_cast<std::uint16_t>(std::max<std::size_t>(longest + 3, width >= 50 ? 14 : 11));
    const auto text_width =
        static_cast<std::uint16_t>(width > key_width + 8 ? width - key_width : 8);
    std::vector<term::Line> out;
    for (const HelpEntry& e : s.entries) {
        if (e.title) {
            out.emplace_back(fmt::format("  {}", e.text), bold_style(p.warn));
            continue;
        }
        const auto parts = term::wrap_words(e.text, text_width);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::string keys = i == 0 ? "  " + e.keys : "";
            out.push_back(term::Line(
                std::vector<term::Span>{{term::pad_right(keys, key_width), bold_style(p.info)},
                                        {parts[i], fg_style(e.note ? p.warn : p.fg)}}));
        }
    }
    return out;
}

// Sections one after another with a blank line between them.
std::vector<term::Line> flow(const std::vector<Section>& sections, std::uint16_t width) {
    std::vector<term::Line> out;
    for (const Section& s : sections) {
        if (!out.empty()) out.emplace_back("");
        for (auto& l : section_lines(s, width))
            out.push_back(std::move(l));
    }
    return out;
}

term::Rect centred(term::Rect area, std::uint16_t w, std::uint16_t h) {
    const auto v = term::rows(area, {Length((area.height - h) / 2), Length(h), Min(0)});
    const auto c = term::columns(v[1], {Length((area.width - w) / 2), Length(w), Min(0)});
    return c[1];
}

// Popups at most 28 rows high; one column 60 wide, two 84 wide.
constexpr std::uint16_t kMaxHeight = 28;
constexpr std::uint16_t kOneColumn = 60;
constexpr std::uint16_t kTwoColumns = 84;
constexpr std::uint16_t kColumnGap = 2;
// Rows inside the border kept for the blank line and the footer.
constexpr std::uint16_t kFooterRows = 2;

}  // namespace

HelpLayout help_layout(term::Rect area, const std::optional<std::string>& kill_note,
                       std::size_t scroll, bool replay) {
    HelpLayout out;
    const auto room = [&](std::uint16_t max) {
        return static_cast<std::uint16_t>(std::min<int>(std::max(area.width - 4, 0), max));
    };
    // Two rows of the screen stay above and below it: the tabs and the last panel's border.
    const auto height =
        static_cast<std::uint16_t>(std::min<int>(std::max(area.height - 2, 0), kMaxHeight));
    const std::uint16_t usable = height > 2 + kFooterRows ? height - 2 - kFooterRows : 0;
    const std::vector<Section> sections = help_sections(kill_note, replay);

    // One column when it holds everything.
    const std::uint16_t one = room(kOneColumn);
    auto lines = flow(sections, static_cast<std::uint16_t>(one > 2 ? one - 2 : 0));
    if (lines.size() <= usable) {
        out.popup = centred(area, one, height);
        out.columns.push_back(std::move(lines));
        return out;
    }
    // Two columns, a section never split between them, when the width allows.
    const std::uint16_t two = room(kTwoColumns);
    const auto column_width =
        static_cast<std::uint16_t>(two > 2 + kColumnGap ? (two - 2 - kColumnGap) / 2 : 0);
    const bool two_fit = column_width >= 30;
    if (two_fit) {
        std::vector<term::Line> left, right;
        for (const Section& s : sections) {
            auto part = section_lines(s, column_width);
            auto& column =
                right.empty() && left.size() + (left.empty() ? 0 : 1) + part.size() <= usable
                    ? left
                    : right;
            if (!column.empty()) column.emplace_back("");
            for (auto& l : part)
                column.push_back(std::move(l));
        }
        if (right.size() <= usable) {
            out.popup = centred(area, two, height);
            out.columns = {std::move(left), std::move(right)};
            return out;
        }
    }
    // Scrolled: the lines run down the columns from the reader's place.
    const std::uint16_t width =
        two_fit ? column_width : static_cast<std::uint16_t>(one > 2 ? one - 2 : 0);
    lines = flow(sections, width);
    const std::size_t columns = two_fit ? 2 : 1;
    const std::size_t shown = usable * columns;
    const std::size_t last_start = lines.size() > shown ? lines.size() - shown : 0;
    const std::size_t from = std::min(scroll, last_start);
    out.popup = centred(area, two_fit ? two : one, height);
    for (std::size_t c = 0; c < columns; ++c) {
        std::vector<term::Line> col;
        for (std::size_t i = from + c * usable; i < lines.size() && i < from + (c + 1) * usable;
             ++i)
            col.push_back(std::move(lines[i]));
        out.columns.push_back(std::move(col));
    }
    out.scroll = from;
    out.more_above = from > 0;
    out.more_below = from + shown < lines.size();
    return out;
}

void draw_help(term::Buffer& buf, term::Rect area, const std::optional<std::string>& kill_note,
               std::size_t scroll, bool replay) {
    const Palette p = palette();
    const HelpLayout layout = help_layout(area, kill_note, scroll, replay);
    const term::Rect popup = layout.popup;
    term::Clear{}.render(popup, buf);

    term::Block block;
    block.borders = true;
    block.border_set = term::borders::double_line;
    block.style = fg_style(p.fg).with_bg(p.bg);
    block.title = term::Line(fmt::format(" ⌨ {} ", label(L::help_title)), bold_style(p.accent));
    block.render(popup, buf);
    const term::Rect inner = block.inner(popup);
    if (inner.empty()) return;

    const std::size_t n = layout.columns.size();
    const auto column_width =
        static_cast<std::uint16_t>(n > 1 ? (inner.width - kColumnGap) / 2 : inner.width);
    for (std::size_t c = 0; c < n; ++c) {
        const auto x = static_cast<std::uint16_t>(inner.x + c * (column_width + kColumnGap));
        std::uint16_t y = inner.y;
        for (const term::Line& line : layout.columns[c]) {
            if (y + kFooterRows >= inner.bottom() + 1) break;
            buf.set_line(x, y++, line, column_width);
        }
    }
    const term::Style dark_grey = fg_style(term::Color::named(term::Named::DarkGray));
    std::vector<term::Span> footer{
        {fmt::format("  {}", label(L::help_press)), dark_grey},
        {"Esc", bold_style(p.info)},
        {std::string(label(L::help_or)), dark_grey},
        {"?", bold_style(p.info)},
        {std::string(label(L::help_to_close)), dark_grey},
    };
    if (layout.more_below || layout.more_above) {
        footer.emplace_back("   ", dark_grey);
        footer.emplace_back(
            std::string(label(layout.more_below ? L::help_more_below : L::help_more_above)),
            bold_style(p.warn));
    }
    buf.set_line(inner.x, static_cast<std::uint16_t>(inner.bottom() - 1),
                 term::Line(std::move(footer)), inner.width);
}

}  // namespace zx::tui
