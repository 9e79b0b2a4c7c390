#include "client-tui/ui/widgets/portfolio.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "client-tui/data/quote.hpp"
#include "client-tui/data/selection.hpp"
#include "client-tui/ui/format.hpp"
#include "client-tui/ui/money_format.hpp"
#include "client-tui/ui/panel.hpp"
#include "common/int128.hpp"

namespace zx::tui {
namespace {

using term::ColumnSpec;
constexpr auto R = term::Alignment::Right;

enum Col : std::uint8_t { Asset, Cash, FrznCash, Inv, FrznInv, Now, Start, Ret };
constexpr ColumnSpec kColumns[] = {
    {"ASSET", 6},
    {"CASH", 9, 0, false, R},
    {"FRZN CASH", 9, 0, false, R},
    {"INV", 8, 0, false, R},
    {"FRZN INV", 8, 0, false, R},
    {"P(t)", 9, 0, false, R},
    {"P(0)", 9, 0, false, R},
    {"R(t)", 7, 0, false, R},
};
// The asset, what it is worth and its return stay longest.
constexpr std::uint8_t kHideOrder[] = {FrznInv, FrznCash, Start, Inv, Cash};

constexpr std::int64_t kUnitPrice = 10000;

// Feed figures are not trusted to keep a value inside 64 bits; an extreme value is shown
// at the edge of the range rather than wrapped round to the other sign.
std::int64_t clamp64(i128 v) {
    constexpr i128 lo = std::numeric_limits<std::int64_t>::min();
    constexpr i128 hi = std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::clamp(v, lo, hi));
}

std::optional<double> ratio_minus_one(std::optional<std::int64_t> now,
                                      std::optional<std::int64_t> start) {
    if (!now || !start || *start < 1) return std::nullopt;
    return static_cast<double>(*now) / static_cast<double>(*start) - 1.0;
}

// cash + price * units, unless units are held at a price nobody knows.
std::optional<std::int64_t> valued(std::int64_t cash, std::optional<std::uint64_t> price,
                                   std::int64_t units) {
    if (units == 0) return cash;
    if (!price) return std::nullopt;
    const i128 p = std::min<u128>(*price, std::numeric_limits<std::int64_t>::max());
    return clamp64(i128{cash} + p * units);
}

TableCell cell(std::string text, term::Style style) {
    return {std::move(text), style};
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

HoldingValue value_holding(const DashboardData& d, const PortfolioRow& row) {
    std::optional<std::uint64_t> p_now;
    std::optional<std::uint64_t> p_start;
    if (d.bank_asset_id == row.asset_id) {
        p_now = kUnitPrice;
        p_start = kUnitPrice;
    } else {
        if (const auto b = d.books.find(row.asset_id); b != d.books.end()) {
            p_now = quote_mid(b->second.best_bid, b->second.best_ask);
        }
        if (const auto a = d.asset_info.find(row.asset_id);
            a != d.asset_info.end() && a->second.risk.reference_price != 0) {
            p_start = a->second.risk.reference_price;
        }
    }
    HoldingValue v;
    v.now = valued(row.cash, p_now, row.inventory);
    v.start = valued(row.initial_cash, p_start, row.initial_inventory);
    v.ret = ratio_minus_one(v.now, v.start);
    return v;
}

PortfolioModel portfolio_model(const DashboardData& d, const PanelFocus& focus,
                               std::chrono::steady_clock::time_point now) {
    PortfolioModel m;
    m.stale = market_stale_for(d, now);
    std::vector<const PortfolioRow*> rows;
    for (const auto& [id, row] : d.portfolios) {
        if (!d.portfolio_assets.contains(id)) continue;
        if (focus.asset_id && *focus.asset_id != id) continue;
        rows.push_back(&row);
    }
    // The map is already in ascending id order; only the cash asset moves to the front.
    std::stable_partition(rows.begin(), rows.end(),
                          [&d](const PortfolioRow* r) { return d.bank_asset_id == r->asset_id; });
    i128 sum_now = 0;
    i128 sum_start = 0;
    bool now_known = true;
    bool start_known = true;
    for (const PortfolioRow* row : rows) {
        HoldingRowModel h{asset_symbol(d, row->asset_id),
                          row->cash,
                          row->frozen_cash,
                          row->inventory,
                          row->frozen_inventory,
                          value_holding(d, *row)};
        now_known = now_known && h.value.now.has_value();
        start_known = start_known && h.value.start.has_value();
        sum_now += h.value.now.value_or(0);
        sum_start += h.value.start.value_or(0);
        m.rows.push_back(std::move(h));
    }
    if (now_known) m.total.now = clamp64(sum_now);
    if (start_known) m.total.start = clamp64(sum_start);
    m.total.ret = ratio_minus_one(m.total.now, m.total.start);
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
            h.inventory != 0 ? cell(format_count(h.inventory, 0), fg_style(p.fg)) : dash(p.fg),
            h.frozen_inventory != 0 ? cell(format_count(h.frozen_inventory, 0), fg_style(p.alt))
                                    : dash(p.muted),
            money_or_dash(h.value.now, fg_style(live), p.muted),
            money_or_dash(h.value.start, fg_style(p.muted), p.muted),
            return_cell(h.value.ret, p, m.stale.has_value()),
        };
        t.rows.push_back(std::move(row));
    }
    if (!m.rows.empty()) {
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
    const term::Block block = panel_block(stale_title(" PORTFOLIO ", m.stale));
    if (m.rows.empty()) {
        draw_message_panel(buf, area, block, "No portfolio data");
        return;
    }
    block.render(area, buf);
    draw_table(buf, block.inner(area), portfolio_table(m));
}

}  // namespace zx::tui
