#include "client-tui/ui/widgets/asset_list.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {

void draw_asset_list(term::Buffer& buf, term::Rect area, const DashboardState& state,
                     const PanelFocus& focus, bool compact) {
    (void)focus;
    (void)compact;
    const auto lock = state.read_lock();
    const Palette p = palette();
    const term::Block block = panel_block(fmt::format(" [1] {} ", label(L::assets_title)));
    block.render(area, buf);
    if (state.data().books.empty()) {
        term::Paragraph para;
        para.text = {term::Line(""),
                     term::Line(fmt::format("  {}", label(L::waiting_market)), fg_style(p.muted))};
        para.render(block.inner(area), buf);
    }
}

}  // namespace zx::tui
