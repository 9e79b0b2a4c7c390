#include "client-tui/ui/widgets/participants.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {

void draw_participants(term::Buffer& buf, term::Rect area, const DashboardState& state,
                       const PanelFocus& focus) {
    const auto lock = state.read_lock();
    const Palette p = palette();
    std::string title = focus.arena_id ? fmt::format(" {} — Arena #{} ",
                                                     label(L::participants_title), *focus.arena_id)
                                       : fmt::format(" {} ", label(L::participants_title));
    const term::Block block = panel_block(std::move(title));
    block.render(area, buf);
    term::Paragraph para;
    para.text = {term::Line(""),
                 term::Line(fmt::format("  {}", label(L::no_participants)), fg_style(p.muted))};
    para.render(block.inner(area), buf);
}

}  // namespace zx::tui
