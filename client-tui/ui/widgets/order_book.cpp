#include "client-tui/ui/widgets/order_book.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {

void draw_order_book(term::Buffer& buf, term::Rect area, const DashboardState& state,
                     bool has_market, std::uint64_t market_id) {
    const auto lock = state.read_lock();
    std::string title = fmt::format(" {} ", label(L::lob_title));
    if (has_market) {
        const auto& names = state.data().asset_names;
        const auto it = names.find(market_id);
        const std::string sym = it != names.end() ? it->second : fmt::format("#{}", market_id);
        title = fmt::format(" {} — {} #{} ", label(L::lob_title), sym, market_id);
    }
    panel_block(std::move(title)).render(area, buf);
}

}  // namespace zx::tui
