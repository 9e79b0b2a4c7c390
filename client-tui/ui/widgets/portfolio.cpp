#include "client-tui/ui/widgets/portfolio.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {

void draw_portfolio(term::Buffer& buf, term::Rect area, const DashboardState& state,
                    const PanelFocus& focus) {
    (void)state;
    (void)focus;
    panel_block(" PORTFOLIO ").render(area, buf);
}

}  // namespace zx::tui
