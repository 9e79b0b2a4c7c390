#include "client-tui/ui/widgets/asset_info.hpp"

#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/ui/format.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "client-tui/ui/widgets/asset_list.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {

term::Line info_line(std::string_view label, std::string value, term::Color color) {
    return term::Line(std::vector<term::Span>{
        {" " + term::pad_right(label, 5), fg_style(palette().muted)},
        {" " + std::move(value), fg_style(color)},
    });
}

std::string size_text(std::uint64_t raw) {
    if (raw < 10000) return fmt::format("{}", raw);
    return format_price(price_value(raw));
}

namespace {

// The first lines use fixed five-character labels, one column narrower than info_line's.
term::Line fixed_line(std::string_view label, std::string value, term::Style style) {
    return term::Line(std::vector<term::Span>{
        {std::string(label), fg_style(palette().muted)},
        {" " + std::move(value), style},
    });
}

std::string fee_text(const api::RoleFee& fee) {
    return fmt::format("{}bps({})", fee.bps,
                       fee.direction == api::FeeDirection::Rebate ? "reb" : "pay");
}

term::Text info_text(const DashboardData& d, std::uint64_t id, const Palette& p) {
    term::Text text;
    const auto name = d.asset_names.find(id);
    text.push_back(fixed_line(" SYM ",
                              name != d.asset_names.end() ? name->second : fmt::format("#{}", id),
                              bold_style(p.info)));
    text.push_back(fixed_line(" ID  ", fmt::format("{}", id), fg_style(p.fg)));
    if (const auto t = d.asset_titles.find(id); t != d.asset_titles.end()) {
        text.push_back(fixed_line(" NAME", t->second, fg_style(p.fg)));
    }
    if (const auto t = d.asset_details.find(id); t != d.asset_details.end()) {
        text.push_back(fixed_line(" INFO", t->second, fg_style(p.muted)));
    }
    if (const auto b = d.books.find(id); b != d.books.end()) {
        const PhaseCell st = lifecycle_cell(b->second.session_state);
        text.push_back(fixed_line(" ST  ", std::string(st.text), fg_style(st.color)));
    } else {
        text.push_back(fixed_line(" ST  ", std::string(kDash), fg_style(p.muted)));
    }

    const auto info = d.asset_info.find(id);
    if (info == d.asset_info.end()) {
        text.push_back(info_line("TICK", std::string(kDash), p.fg));
        text.push_back(info_line("LOT", std::string(kDash), p.fg));
        return text;
    }
    const api::AssetSpec& spec = info->second;
    text.push_back(info_line("TICK", size_text(spec.market_structure.tick_size), p.fg));
    text.push_back(info_line("LOT", size_text(spec.market_structure.lot_size), p.fg));
    text.push_back(info_line("MKR", fee_text(spec.fees.maker), p.green));
    text.push_back(info_line("TKR", fee_text(spec.fees.taker), p.red));
    text.push_back(info_line("EXCH", fmt::format("{}bps", spec.fees.exchange_fee_bps), p.fg));
    text.push_back(
        info_line("M.INI", fmt::format("{}bps", spec.margins.min_initial_margin_bps), p.fg));
    text.push_back(
        info_line("M.MNT", fmt::format("{}bps", spec.margins.maintenance_margin_bps), p.fg));
    text.push_back(info_line("MAXQ", fmt::format("{}", spec.risk.max_order_qty), p.fg));
    if (spec.risk.reference_price != 0) {
        text.push_back(
            info_line("OPEN", format_price(price_value(spec.risk.reference_price)), p.warn));
    }
    return text;
}

}  // namespace

void draw_asset_info(term::Buffer& buf, term::Rect area, const DashboardState& state,
                     const PanelFocus& focus) {
    const Palette p = palette();
    term::Paragraph para;
    para.block = panel_block(fmt::format(" {} ", label(L::asset_info_title)));
    if (focus.asset_id) {
        const auto lock = state.read_lock();
        para.text = info_text(state.data(), *focus.asset_id, p);
    }
    para.render(area, buf);
}

}  // namespace zx::tui
