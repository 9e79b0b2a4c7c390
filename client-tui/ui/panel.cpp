#include "client-tui/ui/panel.hpp"

#include <utility>
#include <vector>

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

term::Row header_row(std::initializer_list<const char*> titles, term::Style style) {
    std::vector<term::Line> cells;
    for (const char* t : titles)
        cells.emplace_back(t);
    term::Row row{std::move(cells)};
    row.style = style;
    return row;
}

term::Block panel_block(std::string title) {
    return panel_block(std::move(title), bold_style(palette().accent));
}

}  // namespace zx::tui
