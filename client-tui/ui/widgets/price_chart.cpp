#include "client-tui/ui/widgets/price_chart.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {

void draw_price_chart(term::Buffer& buf, term::Rect area, DashboardState& state,
                      const PanelFocus& focus) {
    (void)state;
    (void)focus;
    const Palette p = palette();
    panel_block(fmt::format(" {} ", label(L::price_chart_title)), fg_style(p.muted))
        .render(area, buf);
}

}  // namespace zx::tui
