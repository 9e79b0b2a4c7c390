/*
 * Shows the details of the focused asset as one labelled line per fact. asset_info_model gathers
 * whatever the dashboard has into optional fields, and draw_asset_info turns them into text inside
 * a panel. Name, details, session state and specification are looked up separately, so each may be
 * absent without hiding the others. A missing state or specification shows dashes, while a missing
 * name or detail drops its line.
 */
#include "client-tui/ui/widgets/asset_info.hpp"

#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/data/lookups.hpp"
#include "client-tui/ui/format.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "client-tui/ui/widgets/asset_list.hpp"
#include "term/columns.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {

// Builds a leading space, the label padded to five and another space, so values start at column 7.
// It reads the active palette for the label, and the caller chooses only the value's colour.
term::Line info_line(std::string_view label, std::string value, term::Color color) {
    return term::Line(std::vector<term::Span>{
        {fmt::format(" {}", term::pad_right(label, 5)), fg_style(palette().muted)},
        {fmt::format(" {}", value), fg_style(color)},
    });
}

// Raw sizes below 10000 are printed as plain integers, since they would be tiny fractions or need
// many decimals as prices; from 10000 up the price format is used.
std::string size_text(std::uint64_t raw) {
    if (raw < 10000) return fmt::format("{}", raw);
    return format_price(price_value(raw));
}

namespace {

// The first lines use fixed five-character labels, one column narrower than info_line's.
term::Line fixed_line(std::string_view label, std::string value, term::Style style) {
    return term::Line(std::vector<term::Span>{
        {std::string(label), fg_style(palette().muted)},
        {fmt::format(" {}", value), style},
    });
}

// A fee of 5 with direction Rebate reads "5bps(reb)"; any other direction reads as "pay".
std::string fee_text(const api::RoleFee& fee) {
    return fmt::format("{}bps({})", fee.bps,
                       fee.direction == api::FeeDirection::Rebate ? "reb" : "pay");
}

// `m.asset_id` must be set, because the ID line dereferences it unchecked; draw_asset_info tests
// it before calling.
term::Text info_text(const AssetInfoModel& m, std::uint16_t width, const Palette& p) {
    term::Text text;
    // Free text is cut with "…" where the panel ends; figures always fit their line.
    const auto prose = [&](const std::string& s) {
        // The 6 is fixed_line's five-character label plus the space before the value. A panel 30
        // wide leaves 24 columns for text, and one of 6 or less leaves none, without unsigned
        // wrap-round.
        return term::ellipsize(s, static_cast<std::uint16_t>(width > 6 ? width - 6 : 0));
    };
    text.push_back(fixed_line(" SYM ", m.symbol, bold_style(p.info)));
    text.push_back(fixed_line(" ID  ", fmt::format("{}", *m.asset_id), fg_style(p.fg)));
    if (m.name) text.push_back(fixed_line(" NAME", prose(*m.name), fg_style(p.fg)));
    if (m.detail) text.push_back(fixed_line(" INFO", prose(*m.detail), fg_style(p.muted)));
    if (m.session_state) {
        // The lifecycle alone reads "TRADE" through an auction: the trading phase goes beside.
        const PhaseCell life = lifecycle_cell(*m.session_state);
        const PhaseCell phase = trading_cell(*m.session_state);
        std::vector<term::Span> spans{{" ST  ", fg_style(p.muted)},
                                      {fmt::format(" {}", life.text), fg_style(life.color)}};
        // The phase is added only when it says something new: a dash or the same word as the
        // lifecycle would just lengthen the line.
        if (phase.text != kDash && phase.text != life.text) {
            spans.emplace_back(" · ", fg_style(p.muted));
            spans.emplace_back(std::string(phase.text), fg_style(phase.color));
        }
        text.push_back(term::Line(std::move(spans)));
    } else {
        text.push_back(fixed_line(" ST  ", std::string(kDash), fg_style(p.muted)));
    }
    // Without a specification the text ends after two dashed lines, so the code below can use
    // `spec` freely; fees, margins and limits have no placeholder.
    if (!m.spec) {
        text.push_back(info_line("TICK", std::string(kDash), p.fg));
        text.push_back(info_line("LOT", std::string(kDash), p.fg));
        return text;
    }
    const api::AssetSpec& spec = *m.spec;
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
    // A reference price of 0 is treated as not set, and the line is left out rather than showing a
    // zero price.
    if (spec.risk.reference_price != 0) {
        text.push_back(
            info_line("OPEN", format_price(price_value(spec.risk.reference_price)), p.warn));
    }
    return text;
}

}  // namespace

AssetInfoModel asset_info_model(const DashboardData& d, const PanelFocus& focus) {
    AssetInfoModel m;
    // With no asset in focus the model stays empty, and its unset `asset_id` is what tells the
    // drawing code to leave the panel blank.
    if (!focus.asset_id) return m;
    const std::uint64_t id = *focus.asset_id;
    m.asset_id = id;
    m.symbol = asset_symbol(d, id);
    if (const auto t = d.asset_titles.find(id); t != d.asset_titles.end()) m.name = t->second;
    if (const auto t = d.asset_details.find(id); t != d.asset_details.end()) m.detail = t->second;
    if (const auto b = d.books.find(id); b != d.books.end())
        m.session_state = b->second.session_state;
    if (const auto a = d.asset_info.find(id); a != d.asset_info.end()) m.spec = a->second;
    return m;
}

void draw_asset_info(term::Buffer& buf, term::Rect area, const AssetInfoModel& m) {
    term::Paragraph para;
    para.block = panel_block(fmt::format(" {} ", label(L::asset_info_title)));
    // The width comes from the block's inner area, so the block must be set first; measuring the
    // outer area would let text run past where the panel ends.
    if (m.asset_id) para.text = info_text(m, para.block->inner(area).width, palette());
    para.render(area, buf);
}

}  // namespace zx::tui
