#pragma once
// The bordered panel every dashboard widget draws in, and small span helpers.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client-tui/ui/table_view.hpp"
#include "client-tui/ui/theme.hpp"
#include "term/text.hpp"
#include "term/widgets/block.hpp"

namespace zx::tui {

// Rounded borders in fg on bg, the title in accent bold.
term::Block panel_block(std::string title);
// A panel with a title coloured other than accent (e.g. the chart without an asset).
term::Block panel_block(std::string title, term::Style title_style);

// A panel title with how old its data is while that data has stopped arriving:
// " [1] ASSETS " becomes " [1] ASSETS · stale 12s ".
std::string stale_title(std::string title, std::optional<std::chrono::steady_clock::duration> age);
// The same for what the observer feeds while its stream is down: " · observer lost 12s ".
std::string observer_title(std::string title,
                           std::optional<std::chrono::steady_clock::duration> lost_for);

// What a list panel says of its filter: the text, whether it is being typed, and how many rows
// it leaves of how many.
struct ListCaption {
    std::string filter;
    bool editing = false;
    std::size_t shown = 0;
    std::size_t total = 0;
};
// " [1] ASSETS " becomes " [1] ASSETS · /abc · 3 of 4,000 " while a filter is kept or typed.
std::string caption_title(std::string title, const ListCaption& c);
// The filter being typed, on the panel's bottom border: "/abc▏".
void draw_filter_line(term::Buffer& buf, term::Rect area, const ListCaption& c);

// A panel holding only a muted message under an empty line ("\n  {}").
void draw_message_panel(term::Buffer& buf, term::Rect area, term::Block block,
                        std::string_view message);

// A panel holding one table; with `empty`, only that message instead (there is nothing to
// list); with `caption`, the list's filter line on the bottom border.
void draw_table_panel(term::Buffer& buf, term::Rect area, const term::Block& block,
                      const TableView& table, std::optional<std::string_view> empty = std::nullopt,
                      const ListCaption* caption = nullptr);

// What a list the user moves through, filters and sorts shows besides its rows. The models of
// such lists start with it.
struct ListPanelState {
    std::size_t total = 0;                // items in the whole list, filtered or not
    std::optional<std::size_t> selected;  // index into the rows that show
    bool selectable = false;              // the list ↑/↓ move: it has a marker gutter
    std::optional<std::chrono::steady_clock::duration> stale;
    ListCaption caption;
    std::uint8_t sort = 0;  // the list's own sort, 0 its default order
    bool descending = false;
};

// Shows that state in a table whose rows are built: the gutter and the marker, the selected
// row's highlight, and the sort mark on `sort_column` unless the list is in its default order.
void mark_list(TableView& t, const ListPanelState& s, std::optional<std::size_t> sort_column,
               const Palette& p);

inline term::Style fg_style(term::Color c) {
    return term::Style{}.with_fg(c);
}
inline term::Style bold_style(term::Color c) {
    return term::Style{}.with_fg(c).with_mod(term::mod::bold);
}

// A table cell of `text` in `color`, or in a whole style.
inline TableCell cell(std::string text, term::Color color) {
    return {std::move(text), fg_style(color)};
}
inline TableCell cell(std::string text, term::Style style) {
    return {std::move(text), style};
}

// What values from a feed that has stopped are drawn in: every value colour muted, so nothing
// stale reads as live; the frame's own colours (accent, selection) stay.
Palette stale_palette(Palette p);

}  // namespace zx::tui
