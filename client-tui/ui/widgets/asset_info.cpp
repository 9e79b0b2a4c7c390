#include "client-tui/ui/widgets/asset_info.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {

void draw_asset_info(term::Buffer& buf, term::Rect area, const DashboardState& state,
                     const PanelFocus& focus) {
    (void)state;
    (void)focus;
    panel_block(fmt::format(" {} ", label(L::asset_info_title))).render(area, buf);
}

}  // namespace zx::tui
