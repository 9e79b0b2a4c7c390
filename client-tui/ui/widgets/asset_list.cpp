#include "client-tui/ui/widgets/asset_list.hpp"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/data/selection.hpp"
#include "client-tui/ui/format.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "common/int128.hpp"
#include "term/layout.hpp"
#include "term/text.hpp"
#include "term/widgets/paragraph.hpp"
#include "term/widgets/table.hpp"

namespace zx::tui {

PhaseCell lifecycle_cell(std::uint8_t code) {
    const Palette p = palette();
    switch (code) {
        case 0:
            return {label(L::state_boot), p.muted};
        case 1:
            return {label(L::state_bank), p.warn};
        case 2:
            return {label(L::state_settled), p.info};
        case 3:
            return {label(L::state_trade), p.warn};
        case 4:
            return {label(L::state_trade), p.green};
        case 5:
            return {label(L::state_trade), p.red};
        case 6:
            return {label(L::state_trade), term::Color::named(term::Named::Magenta)};
        case 7:
            return {label(L::state_closed), p.muted};
        case 8:
            return {label(L::state_shutdown), p.muted};
        case 9:
            return {label(L::state_start), p.info};
        default:
            return {"?", p.muted};
    }
}

PhaseCell trading_cell(std::uint8_t code) {
    const Palette p = palette();
    switch (code) {
        case 3:
            return {label(L::state_bookonly), p.warn};
        case 4:
            return {label(L::state_trade), p.green};
        case 5:
            return {label(L::state_suspended), p.red};
        case 6:
            return {label(L::state_auction), term::Color::named(term::Named::Magenta)};
        case 9:
            return {label(L::state_start), p.info};
        default:
            return {kDash, p.muted};
    }
}

std::optional<std::uint64_t> quote_mid(std::uint64_t bid, std::uint64_t ask) {
    if (bid == 0 || ask == 0) return std::nullopt;
    const auto mid = static_cast<std::uint64_t>((u128{bid} + ask) / 2);
    if (mid == 0) return std::nullopt;
    return mid;
}

std::optional<std::uint64_t> quote_spread(std::uint64_t bid, std::uint64_t ask) {
    // Without a bid the difference would just be the ask price.
    if (bid == 0 || ask <= bid) return std::nullopt;
    return ask - bid;
}

namespace {

using term::Length;
using term::Min;

// One asset's quote figures, derived once for either table form.
struct Quote {
    std::optional<std::uint64_t> mid;
    std::optional<std::uint64_t> spread;
    std::optional<std::uint64_t> open;
    std::optional<double> ret;
};

Quote quote_of(const BookRecord& book, std::uint64_t open_price) {
    Quote q;
    q.mid = quote_mid(book.best_bid, book.best_ask);
    q.spread = quote_spread(book.best_bid, book.best_ask);
    if (open_price != 0) q.open = open_price;
    if (q.mid && q.open) {
        q.ret = static_cast<double>(*q.mid) / static_cast<double>(*q.open) - 1.0;
    }
    return q;
}

term::Color spread_color(const Quote& q, const Palette& p) {
    if (!q.spread || !q.mid) return p.muted;
    // Compared as exact integers so that 5 and 20 bps fall on the documented side.
    const u128 scaled = u128{*q.spread} * 10000;
    if (scaled < u128{*q.mid} * 5) return p.gain();
    if (scaled < u128{*q.mid} * 20) return p.warn;
    return p.loss();
}

term::Line cell(std::string text, term::Style style) {
    return term::Line(std::move(text), style);
}

term::Line cell(std::string text, term::Color color) {
    return cell(std::move(text), fg_style(color));
}

term::Line right(std::string_view text, std::size_t width, term::Color color) {
    return cell(term::pad_left(text, width), color);
}

term::Line spread_cell(const Quote& q, std::size_t width, const Palette& p) {
    if (!q.spread) return right(kDash, width, p.muted);
    return right(format_price(price_value(*q.spread)), width, spread_color(q, p));
}

term::Line return_cell(const Quote& q, const Palette& p) {
    if (!q.ret) return right(kDash, 7, p.muted);
    const term::Color c = *q.ret > 0 ? p.gain() : *q.ret < 0 ? p.loss() : p.muted;
    return cell(format_return(*q.ret, 7), c);
}

term::Line phase(PhaseCell c) {
    return cell(std::string(c.text), c.color);
}

// Names longer than 12 bytes are cut to 11 (on a character boundary) and an ellipsis.
std::string compact_name(std::string_view name) {
    if (name.size() <= 12) return std::string(name);
    return std::string(term::truncate_bytes(name, 11)) + "…";
}

std::string count_text(u128 v) {
    if (v == 0) return std::string(kDash);
    // Built by hand: the sum of two 64-bit counters may need all 128 bits.
    std::string digits;
    while (v != 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    }
    return digits;
}

std::string symbol_of(const DashboardData& d, std::uint64_t id) {
    const auto it = d.asset_names.find(id);
    return it != d.asset_names.end() ? it->second : fmt::format("#{}", id);
}

std::string_view title_of(const DashboardData& d, std::uint64_t id) {
    const auto it = d.asset_titles.find(id);
    return it != d.asset_titles.end() ? std::string_view(it->second) : std::string_view();
}

std::uint64_t open_price_of(const DashboardData& d, std::uint64_t id) {
    const auto it = d.asset_info.find(id);
    return it != d.asset_info.end() ? it->second.risk.reference_price : 0;
}

std::string price_or_dash(std::optional<std::uint64_t> raw) {
    return raw ? format_price(price_value(*raw)) : std::string(kDash);
}

std::string two_decimals_or_dash(std::optional<std::uint64_t> raw) {
    return raw ? fmt::format("{:.2f}", price_value(*raw)) : std::string(kDash);
}

std::optional<std::uint64_t> nonzero(std::uint64_t v) {
    return v != 0 ? std::optional(v) : std::nullopt;
}

term::Row compact_row(std::uint64_t id, const DashboardData& d, const BookRecord& book,
                      const Palette& p) {
    const Quote q = quote_of(book, open_price_of(d, id));
    std::vector<term::Line> cells;
    cells.reserve(7);
    cells.push_back(cell(symbol_of(d, id), bold_style(p.info)));
    cells.push_back(cell(compact_name(title_of(d, id)), p.muted));
    cells.push_back(phase(trading_cell(book.session_state)));
    cells.push_back(right(two_decimals_or_dash(q.mid), 9, p.fg));
    cells.push_back(spread_cell(q, 6, p));
    cells.push_back(right(two_decimals_or_dash(q.open), 8, p.warn));
    cells.push_back(return_cell(q, p));
    return term::Row{std::move(cells)};
}

term::Row full_row(std::uint64_t id, const DashboardData& d, const BookRecord& book,
                   const Palette& p) {
    const Quote q = quote_of(book, open_price_of(d, id));
    std::vector<term::Line> cells;
    cells.reserve(13);
    cells.push_back(right(fmt::format("{}", id), 5, p.muted));
    cells.push_back(cell(symbol_of(d, id), bold_style(p.info)));
    cells.push_back(cell(std::string(title_of(d, id)), p.muted));
    cells.push_back(phase(lifecycle_cell(book.session_state)));
    cells.push_back(phase(trading_cell(book.session_state)));
    cells.push_back(right(price_or_dash(nonzero(book.best_bid)), 8, p.gain()));
    cells.push_back(right(price_or_dash(nonzero(book.best_ask)), 8, p.loss()));
    cells.push_back(spread_cell(q, 7, p));
    cells.push_back(right(price_or_dash(q.open), 8, p.warn));
    cells.push_back(return_cell(q, p));
    cells.push_back(right(count_text(book.volume), 9, p.fg));
    cells.push_back(right(format_turnover(book.amount), 8, p.fg));
    cells.push_back(right(count_text(u128{book.trades_a} + book.trades_b), 6, p.muted));
    return term::Row{std::move(cells)};
}

}  // namespace

void draw_asset_list(term::Buffer& buf, term::Rect area, const DashboardState& state,
                     const PanelFocus& focus, bool compact) {
    const Palette p = palette();
    const term::Block block = panel_block(fmt::format(" [1] {} ", label(L::assets_title)));

    term::Table table;
    term::TableState selection;
    {
        const auto lock = state.read_lock();
        const DashboardData& d = state.data();
        const std::vector<std::uint64_t> ids = market_list_order(d);
        table.rows.reserve(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const BookRecord& book = d.books.at(ids[i]);
            table.rows.push_back(compact ? compact_row(ids[i], d, book, p)
                                         : full_row(ids[i], d, book, p));
            if (focus.asset_id == ids[i]) selection.selected = i;
        }
    }

    if (table.rows.empty()) {
        term::Paragraph para;
        para.block = block;
        para.text = {term::Line(""),
                     term::Line(fmt::format("  {}", label(L::waiting_market)), fg_style(p.muted))};
        para.render(area, buf);
        return;
    }

    if (compact) {
        table.header =
            header_row({"SYM", "NAME", "SESSION", "      MID", "    SPR", "    OPEN", "   RET"},
                       bold_style(p.accent));
        table.widths = {Length(5), Min(8), Length(9), Length(10), Length(7), Length(9), Length(7)};
    } else {
        table.header =
            header_row({"  ID", "SYM", "NAME", "LIFECYCLE", "SESSION", "     BID", "     ASK",
                        "  SPREAD", "    OPEN", "    RET", "       VOL", "     AMT", " TRADES"},
                       bold_style(p.accent));
        table.widths = {Length(6),  Length(5), Min(18),   Length(9), Length(9),
                        Length(9),  Length(9), Length(8), Length(9), Length(7),
                        Length(10), Length(9), Length(7)};
    }
    table.block = block;
    table.column_spacing = 1;
    table.style = fg_style(p.fg).with_bg(p.bg);
    table.highlight_style = fg_style(p.fg).with_bg(p.selection);
    // A fresh offset each frame: the table scrolls just far enough to show the selection.
    table.render(area, buf, selection);
}

}  // namespace zx::tui
