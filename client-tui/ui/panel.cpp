#include "client-tui/ui/panel.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/ui/format.hpp"
#include "client-tui/ui/labels.hpp"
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

void draw_message_panel(term::Buffer& buf, term::Rect area, term::Block block,
                        std::string_view message) {
    term::Paragraph para;
    para.block = std::move(block);
    para.text = {term::Line(""),
                 term::Line(fmt::format("  {}", message), fg_style(palette().muted))};
    para.render(area, buf);
}

term::Block panel_block(std::string title) {
    return panel_block(std::move(title), bold_style(palette().accent));
}

}  // namespace zx::tui
