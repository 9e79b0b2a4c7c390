#include "client-tui/ui/widgets/arena_list.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {

void draw_arena_list(term::Buffer& buf, term::Rect area, const DashboardState& state,
                     const PanelFocus& focus, bool compact) {
    (void)focus;
    (void)compact;
    const auto lock = state.read_lock();
    const Palette p = palette();
    const term::Block block = panel_block(fmt::format(" [2] {} ", label(L::arenas_title)));
    block.render(area, buf);
    if (state.data().arenas.empty()) {
        term::Paragraph para;
        para.text = {term::Line(""),
                     term::Line(fmt::format("  {}", label(L::no_arenas)), fg_style(p.muted))};
        para.render(block.inner(area), buf);
    }
}

}  // namespace zx::tui
