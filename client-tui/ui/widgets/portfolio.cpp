#include "client-tui/ui/widgets/portfolio.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/data/lookups.hpp"
#include "client-tui/ui/format.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/money_format.hpp"
#include "client-tui/ui/panel.hpp"

namespace zx::tui {
namespace {

using term::ColumnSpec;
constexpr auto R = term::Alignment::Right;

enum Col : std::uint8_t { Asset, Cash, FrznCash, Inv, FrznInv, Now, Start, Ret };
constexpr ColumnSpec kColumns[] = {
    {"ASSET", 6},          {"CASH", 9, 0, R}, {"FRZN CASH", 9, 0, R}, {"INV", 8, 0, R},
    {"FRZN INV", 8, 0, R}, {"P(t)", 9, 0, R}, {"P(0)", 9, 0, R},      {"R(t)", 7, 0, R},
};
// The position comes first: the asset, how many are held, what they are worth and their
// return are never hidden; cash gives way before them.
constexpr std::uint8_t kHideOrder[] = {FrznInv, FrznCash, Start, Cash};

// A holding as a trader reads it: exact while it takes at most seven digits (a position
// rounded to "1.02 K" hides what would be traded), the short form beyond.
std::string holding_text(std::int64_t units) {
    if (units > -10'000'000 && units < 10'000'000) return fmt::format("{}", units);
    return format_count(units, 0);
}

TableCell dash(term::Color c) {
    return cell(std::string(kDash), fg_style(c));
}

TableCell money_or_dash(std::optional<std::int64_t> v, term::Style style, term::Color dash_color) {
    return v ? cell(format_money(*v, 9), style) : dash(dash_color);
}

// A stale return is history, not a direction: muted like the values it comes from.
TableCell return_cell(std::optional<double> r, const Palette& p, bool stale) {
    if (!r) return dash(p.muted);
    const int sign = stale ? 0 : shown_sign(*r);
    return cell(format_return(*r, 0), fg_style(sign > 0   ? p.gain()
                                               : sign < 0 ? p.loss()
                                                          : p.muted));
}

}  // namespace

PortfolioModel portfolio_model(const DashboardData& d, const PanelFocus& focus,
                               std::chrono::steady_clock::time_point now, std::size_t room) {
    PortfolioModel m;
    m.stale = market_stale_for(d, now);
    m.observer_lost = observer_lost_for(d, now);
    // The listed holdings, valued as the aggregator keeps them: with a focus, the focused
    // asset's alone.
    const auto& parts = d.holding_totals.parts;
    std::size_t count = parts.size();
    if (focus.asset_id) {
        const auto it = parts.find(*focus.asset_id);
        count = it != parts.end() ? 1 : 0;
    }
    // Below the holdings: a rule and the total; when they do not all fit, one more row
    // says how many were left out. Only the rows that show are formatted.
    constexpr std::size_t kFooter = 2;
    std::size_t shown = count;
    if (count > room - std::min(room, kFooter)) {
        shown = room - std::min(room, kFooter + 1);
        m.hidden = count - shown;
    }
    const auto add_row = [&](std::uint64_t id, const HoldingValue& value) {
        const PortfolioRow& row = d.portfolios.at(id);
        m.rows.push_back({asset_symbol(d, id), row.cash, row.frozen_cash, row.inventory,
                          row.frozen_inventory, value});
    };
    if (focus.asset_id) {
        if (count == 0) {
            m.total = total_value(HoldingTotals{});  // nothing held is worth nothing
            return m;
        }
        const HoldingValue& value = parts.at(*focus.asset_id);
        if (shown > 0) add_row(*focus.asset_id, value);
        m.total = value;
        return m;
    }
    // The cash asset first, then the others in ascending id order.
    const auto cash = d.bank_asset_id ? parts.find(*d.bank_asset_id) : parts.end();
    if (cash != parts.end() && m.rows.size() < shown) add_row(cash->first, cash->second);
    for (auto it = parts.begin(); it != parts.end() && m.rows.size() < shown; ++it) {
        if (it != cash) add_row(it->first, it->second);
    }
    m.total = total_value(d.holding_totals);
    return m;
}

TableView portfolio_table(const PortfolioModel& m) {
    const Palette p = palette();
    // Values priced from the market are history while it is stale.
    const term::Color live = m.stale ? p.muted : p.fg;
    TableView t;
    t.columns = kColumns;
    t.hide_order = kHideOrder;
    t.header_style = fg_style(p.accent);
    for (const HoldingRowModel& h : m.rows) {
        TableRow row;
        row.cells = {
            cell(h.symbol, bold_style(p.info)),
            h.cash != 0 ? cell(format_money(h.cash, 9), fg_style(p.fg)) : dash(p.fg),
            h.frozen_cash != 0 ? cell(format_money(h.frozen_cash, 9), fg_style(p.alt))
                               : dash(p.muted),
            h.inventory != 0 ? cell(holding_text(h.inventory), fg_style(p.fg)) : dash(p.fg),
            h.frozen_inventory != 0 ? cell(holding_text(h.frozen_inventory), fg_style(p.alt))
                                    : dash(p.muted),
            money_or_dash(h.value.now, fg_style(live), p.muted),
            money_or_dash(h.value.start, fg_style(p.muted), p.muted),
            return_cell(h.value.ret, p, m.stale.has_value()),
        };
        t.rows.push_back(std::move(row));
    }
    if (m.hidden > 0) {
        TableRow more;
        more.note = true;
        more.cells = {
            cell(fmt::format(fmt::runtime(label(L::more_rows)), m.hidden), fg_style(p.muted))};
        t.rows.push_back(std::move(more));
    }
    if (!m.rows.empty() || m.hidden > 0) {
        TableRow rule;
        rule.rule = true;
        rule.cells = {cell("", fg_style(p.muted))};
        t.rows.push_back(std::move(rule));
        const term::Style strong = bold_style(m.stale ? p.muted : p.accent);
        TableRow total;
        total.cells = {cell("TOTAL", bold_style(p.accent)),
                       {},
                       {},
                       {},
                       {},
                       money_or_dash(m.total.now, strong, p.muted),
                       money_or_dash(m.total.start, bold_style(p.accent), p.muted),
                       return_cell(m.total.ret, p, m.stale.has_value())};
        t.rows.push_back(std::move(total));
    }
    return t;
}

void draw_portfolio(term::Buffer& buf, term::Rect area, const PortfolioModel& m) {
    const term::Block block =
        panel_block(observer_title(stale_title(" PORTFOLIO ", m.stale), m.observer_lost));
    std::optional<std::string_view> empty;
    if (m.rows.empty() && m.hidden == 0) empty = "No portfolio data";
    draw_table_panel(buf, area, block, portfolio_table(m), empty);
}

}  // namespace zx::tui
