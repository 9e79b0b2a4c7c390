#include "client-tui/ui/widgets/portfolio.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/ui/format.hpp"
#include "client-tui/ui/money_format.hpp"
#include "client-tui/ui/panel.hpp"
#include "common/int128.hpp"
#include "term/layout.hpp"
#include "term/text.hpp"
#include "term/widgets/paragraph.hpp"
#include "term/widgets/table.hpp"

namespace zx::tui {
namespace {

using term::Length;

constexpr std::int64_t kUnitPrice = 10000;

// Feed figures are not trusted to keep a value inside 64 bits; an extreme value is shown
// at the edge of the range rather than wrapped round to the other sign.
std::int64_t clamp64(i128 v) {
    constexpr i128 lo = std::numeric_limits<std::int64_t>::min();
    constexpr i128 hi = std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::clamp(v, lo, hi));
}

std::optional<double> ratio_minus_one(i128 now, i128 start) {
    if (start < 1) return std::nullopt;
    return static_cast<double>(now) / static_cast<double>(start) - 1.0;
}

struct Values {
    i128 now = 0;
    i128 start = 0;
};

Values values_of(const DashboardData& d, const PortfolioRow& row) {
    std::int64_t p_now = 0;
    std::int64_t p_start = 0;
    if (d.bank_asset_id == row.asset_id) {
        p_now = kUnitPrice;
        p_start = kUnitPrice;
    } else {
        if (const auto b = d.books.find(row.asset_id); b != d.books.end()) {
            const BookRecord& book = b->second;
            if (book.best_bid != 0 && book.best_ask != 0) {
                p_now = static_cast<std::int64_t>(
                    std::min<u128>((u128{book.best_bid} + book.best_ask) / 2,
                                   std::numeric_limits<std::int64_t>::max()));
            }
        }
        if (const auto a = d.asset_info.find(row.asset_id); a != d.asset_info.end()) {
            p_start = static_cast<std::int64_t>(std::min<std::uint64_t>(
                a->second.risk.reference_price, std::numeric_limits<std::int64_t>::max()));
        }
    }
    // Clamped per row so that any number of rows still sums inside 128 bits.
    return {clamp64(i128{row.cash} + i128{p_now} * row.inventory),
            clamp64(i128{row.initial_cash} + i128{p_start} * row.initial_inventory)};
}

std::string symbol_of(const DashboardData& d, std::uint64_t id) {
    const auto it = d.asset_names.find(id);
    return it != d.asset_names.end() ? it->second : fmt::format("#{}", id);
}

term::Line cell(std::string text, term::Style style) {
    return term::Line(std::move(text), style);
}

term::Line dash(std::size_t width, term::Color c) {
    return cell(term::pad_left(kDash, width), fg_style(c));
}

term::Line return_cell(std::optional<double> r, const Palette& p) {
    if (!r) return dash(8, p.muted);
    const term::Color c = *r > 0 ? p.gain() : *r < 0 ? p.loss() : p.muted;
    return cell(format_return(*r, 8), fg_style(c));
}

term::Row asset_row(const DashboardData& d, const PortfolioRow& row, const Values& v,
                    const Palette& p) {
    std::vector<term::Line> cells;
    cells.reserve(8);
    cells.push_back(cell(term::pad_right(symbol_of(d, row.asset_id), 6), bold_style(p.info)));
    cells.push_back(row.cash != 0 ? cell(format_money(row.cash, 10), fg_style(p.fg))
                                  : dash(10, p.fg));
    cells.push_back(row.frozen_cash != 0 ? cell(format_money(row.frozen_cash, 10), fg_style(p.alt))
                                         : dash(10, p.muted));
    cells.push_back(row.inventory != 0 ? cell(format_count(row.inventory, 8), fg_style(p.fg))
                                       : dash(8, p.fg));
    cells.push_back(row.frozen_inventory != 0
                        ? cell(format_count(row.frozen_inventory, 8), fg_style(p.alt))
                        : dash(8, p.muted));
    cells.push_back(cell(format_money(clamp64(v.now), 10), fg_style(p.fg)));
    cells.push_back(cell(format_money(clamp64(v.start), 10), fg_style(p.muted)));
    cells.push_back(return_cell(ratio_minus_one(v.now, v.start), p));
    return term::Row{std::move(cells)};
}

}  // namespace

HoldingValue value_holding(const DashboardData& data, const PortfolioRow& row) {
    const Values v = values_of(data, row);
    return {clamp64(v.now), clamp64(v.start), ratio_minus_one(v.now, v.start)};
}

void draw_portfolio(term::Buffer& buf, term::Rect area, const DashboardState& state,
                    const PanelFocus& focus) {
    const Palette p = palette();
    const term::Block block = panel_block(" PORTFOLIO ");

    term::Table table;
    {
        const auto lock = state.read_lock();
        const DashboardData& d = state.data();
        std::vector<const PortfolioRow*> rows;
        for (const auto& [id, row] : d.portfolios) {
            if (!d.portfolio_assets.contains(id)) continue;
            if (focus.asset_id && *focus.asset_id != id) continue;
            rows.push_back(&row);
        }
        // The map is already in ascending id order; only the cash asset moves to the front.
        std::stable_partition(rows.begin(), rows.end(), [&d](const PortfolioRow* r) {
            return d.bank_asset_id == r->asset_id;
        });

        Values total;
        for (const PortfolioRow* row : rows) {
            const Values v = values_of(d, *row);
            total.now += v.now;
            total.start += v.start;
            table.rows.push_back(asset_row(d, *row, v, p));
        }
        if (!rows.empty()) {
            std::string rule;
            for (int i = 0; i < 70; ++i)
                rule += "─";
            table.rows.push_back(term::Row{{cell(std::move(rule), fg_style(p.muted))}});

            const term::Style strong = bold_style(p.accent);
            std::vector<term::Line> cells{cell("TOTAL", strong), {}, {}, {}, {}};
            cells.push_back(cell(format_money(clamp64(total.now), 10), strong));
            cells.push_back(cell(format_money(clamp64(total.start), 10), strong));
            cells.push_back(return_cell(ratio_minus_one(total.now, total.start), p));
            table.rows.push_back(term::Row{std::move(cells)});
        }
    }

    if (table.rows.empty()) {
        term::Paragraph para;
        para.block = block;
        para.text = {term::Line(""), term::Line("  No portfolio data", fg_style(p.muted))};
        para.render(area, buf);
        return;
    }

    std::vector<term::Line> header;
    for (const char* h : {"ASSET", "       CASH", " FRZN CASH", "     INV", " FRZN INV",
                          "      P(t)", "      P(0)", "    R(t)"})
        header.emplace_back(h);
    table.header = term::Row{std::move(header), fg_style(p.accent)};
    table.widths = {Length(7), Length(11), Length(11), Length(9),
                    Length(9), Length(11), Length(11), Length(8)};
    table.block = block;
    table.style = fg_style(p.fg).with_bg(p.bg);
    table.render(area, buf);
}

}  // namespace zx::tui
