#include "client-tui/ui/widgets/fill_tape.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {

void draw_fill_tape(term::Buffer& buf, term::Rect area, const DashboardState& state,
                    const PanelFocus& focus) {
    (void)focus;
    const auto lock = state.read_lock();
    const Palette p = palette();
    const term::Block block = panel_block(fmt::format(" {} ", label(L::fill_tape_title)));
    block.render(area, buf);
    term::Paragraph para;
    para.text = {term::Line(""),
                 term::Line(fmt::format("  {}", label(L::no_fills)), fg_style(p.muted))};
    para.render(block.inner(area), buf);
}

}  // namespace zx::tui
