#include "client-tui/ui/widgets/fill_tape.hpp"

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/ui/format.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "term/text.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {
namespace {

constexpr std::uint64_t kTapeZoneOffsetSeconds = 8 * 3600;

// The six spans every tape line shares; the seventh says where the line came from.
term::Line tape_line(const DashboardData& d, std::uint64_t asset_id, std::uint64_t ts_ns,
                     std::uint8_t side, std::uint64_t quantity, std::uint64_t price,
                     term::Span source, const Palette& p) {
    const bool buy = side == 0;
    std::vector<term::Span> spans;
    spans.reserve(7);
    spans.emplace_back(tape_time_of_day(ts_ns) + " ", fg_style(p.muted));
    spans.emplace_back(term::pad_right(tape_symbol(d, asset_id), 4) + " ", fg_style(p.info));
    spans.emplace_back(buy ? "B " : "S ", bold_style(buy ? p.gain() : p.loss()));
    spans.emplace_back(fmt::format("{:>8} ", quantity), fg_style(p.muted));
    spans.emplace_back("@ ", fg_style(p.muted));
    spans.emplace_back(term::pad_left(format_price(price_value(price)), 9) + " ", fg_style(p.fg));
    spans.push_back(std::move(source));
    return term::Line(std::move(spans));
}

bool matches(const PanelFocus& focus, std::uint64_t asset_id) {
    return !focus.asset_id || *focus.asset_id == asset_id;
}

}  // namespace

std::string tape_symbol(const DashboardData& data, std::uint64_t asset_id) {
    const auto it = data.asset_names.find(asset_id);
    if (it == data.asset_names.end()) return fmt::format("#{}", asset_id);
    return std::string(term::truncate_bytes(it->second, 4));
}

std::string tape_time_of_day(std::uint64_t ts_ns) {
    const std::uint64_t s = ts_ns / 1000000000 + kTapeZoneOffsetSeconds;
    return fmt::format("{:02}:{:02}:{:02}", (s / 3600) % 24, (s / 60) % 60, s % 60);
}

void draw_fill_tape(term::Buffer& buf, term::Rect area, const DashboardState& state,
                    const PanelFocus& focus) {
    const auto lock = state.read_lock();
    const DashboardData& d = state.data();
    const Palette p = palette();
    const term::Block block = panel_block(fmt::format(" {} ", label(L::fill_tape_title)));
    block.render(area, buf);
    const term::Rect inner = block.inner(area);
    const std::size_t rows = inner.height;

    term::Paragraph para;
    for (auto it = d.fills.rbegin(); it != d.fills.rend() && para.text.size() < rows; ++it) {
        if (!matches(focus, it->asset_id)) continue;
        term::Span liquidity = it->liquidity == 1 ? term::Span("MKR", fg_style(p.green))
                                                  : term::Span("TKR", fg_style(p.warn));
        para.text.push_back(tape_line(d, it->asset_id, it->ts_ns, it->side, it->quantity, it->price,
                                      std::move(liquidity), p));
    }
    if (para.text.empty()) {
        for (auto it = d.trades.rbegin(); it != d.trades.rend() && para.text.size() < rows; ++it) {
            if (!matches(focus, it->asset_id)) continue;
            para.text.push_back(tape_line(d, it->asset_id, it->ts_ns, it->side, it->quantity,
                                          it->price, term::Span("TRD", fg_style(p.info)), p));
        }
    }
    if (para.text.empty()) {
        para.text = {term::Line(""),
                     term::Line(fmt::format("  {}", label(L::no_fills)), fg_style(p.muted))};
    }
    para.render(inner, buf);
}

}  // namespace zx::tui
