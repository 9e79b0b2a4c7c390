/*
 * Builds the common look of the panels: a rounded frame, a title that can carry a staleness mark
 * or filter counts, and a body that is either a table or a message. Callers compose the title
 * first, make a block from it, then draw. List state is written into the table view before
 * drawing, and the filter prompt goes on last, over the frame.
 */
#include "client-tui/ui/panel.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/ui/format.hpp"
#include "client-tui/ui/labels.hpp"
#include "common/utf8.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {

term::Block panel_block(std::string title, term::Style title_style) {
    const Palette p = palette();
    term::Block b;
    b.borders = true;
    b.border_set = term::borders::rounded;
    b.style = term::Style{}.with_fg(p.fg).with_bg(p.bg);
    b.title = term::Line(term::Span(std::move(title), title_style));
    return b;
}

namespace {

// Without an age the title comes back untouched. Otherwise " ASSETS " with an age printed as 12s
// becomes " ASSETS · stale 12s ": the trailing spaces go first so that the mark follows with a
// single space.
std::string marked_title(std::string title, L mark,
                         std::optional<std::chrono::steady_clock::duration> age) {
    if (!age) return title;
    while (!title.empty() && title.back() == ' ')
        title.pop_back();
    return fmt::format("{} · {} {} ", title, label(mark), format_age(*age));
}

}  // namespace

std::string stale_title(std::string title, std::optional<std::chrono::steady_clock::duration> age) {
    return marked_title(std::move(title), L::stale, age);
}

std::string observer_title(std::string title,
                           std::optional<std::chrono::steady_clock::duration> lost_for) {
    return marked_title(std::move(title), L::observer_lost, lost_for);
}

std::string caption_title(std::string title, const ListCaption& c) {
    // An empty filter still gets its caption while it is being edited.
    if (c.filter.empty() && !c.editing) return title;
    while (!title.empty() && title.back() == ' ')
        title.pop_back();
    // The template depends on the language, so fmt cannot check it at compile time; a bad
    // placeholder in the label would throw here, while drawing.
    return fmt::format("{} · /{} · {} ", title, c.filter,
                       fmt::format(fmt::runtime(label(L::list_count)), group_thousands(c.shown),
                                   group_thousands(c.total)));
}

void draw_filter_line(term::Buffer& buf, term::Rect area, const ListCaption& c) {
    if (!c.editing || area.height < 2 || area.width < 4) return;
    const Palette p = palette();
    const auto y = static_cast<std::uint16_t>(area.bottom() - 1);
    // Text starts two columns in, and the last column stays free for the frame's corner.
    const auto room = static_cast<std::uint16_t>(area.width - 3);
    // The end of a long filter is what the user is typing: it stays in view.
    std::string text = "/" + c.filter;
    // One column is reserved for the cursor, and the slash always stays. In a panel 10 wide there
    // is room for 7, so "/abcdefgh" is cut to "/defgh" plus the cursor.
    while (term::display_width(text) + 1 > room && text.size() > 1) {
        // Removes a whole character, not a byte, so the text stays valid UTF-8.
        text.erase(1, utf8::step(text, 1).length);
    }
    text += "▏";
    buf.set_string(static_cast<std::uint16_t>(area.x + 2), y, text,
                   bold_style(p.warn).with_bg(p.bg), room);
}

void draw_message_panel(term::Buffer& buf, term::Rect area, term::Block block,
                        std::string_view message) {
    term::Paragraph para;
    para.block = std::move(block);
    para.text = {term::Line(""),
                 term::Line(fmt::format("  {}", message), fg_style(palette().muted))};
    para.render(area, buf);
}

void draw_table_panel(term::Buffer& buf, term::Rect area, const term::Block& block,
                      const TableView& table, std::optional<std::string_view> empty,
                      const ListCaption* caption) {
    if (empty) {
        draw_message_panel(buf, area, block, *empty);
        return;
    }
    block.render(area, buf);
    draw_table(buf, block.inner(area), table);
    // Has to follow the block, because the prompt overwrites part of its bottom border.
    if (caption) draw_filter_line(buf, area, *caption);
}

// Call it once the rows are filled in: the selected row is restyled in place.
void mark_list(TableView& t, const ListPanelState& s, std::optional<std::size_t> sort_column,
               const Palette& p) {
    t.gutter = s.selectable;
    t.marked = s.selected;
    t.marker_style = bold_style(p.accent);
    // Sort 0 ascending is the default order and gets no sort mark.
    if (s.sort != 0 || s.descending) {
        t.sorted = sort_column;
        t.descending = s.descending;
    }
    // The selection may lie past the rows present, so it is checked before indexing.
    if (s.selected && *s.selected < t.rows.size()) {
        t.rows[*s.selected].style = selected_row_style(p.selection);
    }
}

// Works on its own copy, so the caller's palette keeps its colours; the background, accent and
// selection colours are left as they are.
Palette stale_palette(Palette p) {
    for (term::Color* c : {&p.fg, &p.info, &p.green, &p.red, &p.warn, &p.alt, &p.blue})
        *c = p.muted;
    return p;
}

term::Block panel_block(std::string title) {
    return panel_block(std::move(title), bold_style(palette().accent));
}

}  // namespace zx::tui
