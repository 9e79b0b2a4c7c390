#include "client-tui/ui/widgets/arena_list.hpp"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/ui/format.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "common/int128.hpp"
#include "term/layout.hpp"
#include "term/text.hpp"
#include "term/widgets/paragraph.hpp"
#include "term/widgets/table.hpp"

namespace zx::tui {

ArenaQuote arena_quote(const DashboardData& data, std::uint64_t asset_id) {
    ArenaQuote q;
    const auto it = data.books.find(asset_id);
    if (it == data.books.end()) return q;
    const BookRecord& book = it->second;
    if (book.best_bid != 0) q.bid = book.best_bid;
    if (book.best_ask != 0) q.ask = book.best_ask;
    if (q.bid && q.ask) {
        q.mid = static_cast<std::uint64_t>((u128{*q.bid} + *q.ask) / 2);
        q.spread = *q.ask > *q.bid ? *q.ask - *q.bid : 0;
    }
    return q;
}

PhaseCell phase_cell(std::string_view phase_text) {
    const Palette p = palette();
    if (phase_text == "Trade") return {label(L::state_trade), p.green};
    if (phase_text == "Auction") {
        return {label(L::state_auction), term::Color::named(term::Named::Magenta)};
    }
    if (phase_text == "BookOnly") return {label(L::state_bookonly), p.warn};
    if (phase_text == "Suspended") return {label(L::state_suspended), p.red};
    return {"?", p.muted};
}

namespace {

using term::Length;
using term::Min;

term::Line cell(std::string text, term::Color color) {
    return term::Line(std::move(text), fg_style(color));
}

term::Line right(std::string_view text, std::size_t width, term::Color color) {
    return cell(term::pad_left(text, width), color);
}

term::Line price_cell(std::optional<std::uint64_t> raw, std::size_t width, term::Color color,
                      const Palette& p) {
    if (!raw) return right(kDash, width, p.muted);
    return right(format_price(price_value(*raw)), width, color);
}

term::Color spread_color(const ArenaQuote& q, const Palette& p) {
    if (!q.spread || !q.mid || *q.mid == 0) return p.muted;
    // Exact integers: spread / mid * 10000 < 5  <=>  spread * 10000 < mid * 5.
    const u128 scaled = u128{*q.spread} * 10000;
    if (scaled < u128{*q.mid} * 5) return p.gain();
    if (scaled < u128{*q.mid} * 20) return p.warn;
    return p.loss();
}

term::Line participants_cell(const DashboardData& d, const ArenaRow& arena, const Palette& p) {
    std::size_t known = 0;
    for (auto it = d.participants.lower_bound({arena.arena_id, 0});
         it != d.participants.end() && it->first.first == arena.arena_id; ++it) {
        ++known;
    }
    const bool full = known == arena.num_traders && known != 0;
    return cell(fmt::format("{} / {}", known, arena.num_traders), full ? p.green : p.warn);
}

std::string symbol_of(const DashboardData& d, std::uint64_t id) {
    const auto it = d.asset_names.find(id);
    return it != d.asset_names.end() ? it->second : fmt::format("#{}", id);
}

term::Line phase(std::string_view text) {
    const PhaseCell c = phase_cell(text);
    return cell(std::string(c.text), c.color);
}

term::Row compact_row(const DashboardData& d, const ArenaRow& a, const Palette& p) {
    const ArenaQuote q = arena_quote(d, a.market_asset_id);
    std::vector<term::Line> cells;
    cells.reserve(4);
    cells.push_back(cell(symbol_of(d, a.market_asset_id), p.info));
    cells.push_back(phase(a.phase_text));
    cells.push_back(q.mid ? cell(fmt::format("{:>8.2f}", price_value(*q.mid)), p.fg)
                          : right(kDash, 8, p.muted));
    cells.push_back(participants_cell(d, a, p));
    return term::Row{std::move(cells)};
}

term::Row full_row(const DashboardData& d, const ArenaRow& a, const Palette& p) {
    const ArenaQuote q = arena_quote(d, a.market_asset_id);
    std::vector<term::Line> cells;
    cells.reserve(10);
    cells.push_back(cell(fmt::format("{:>5}", a.arena_id), p.muted));
    cells.push_back(cell(symbol_of(d, a.market_asset_id), p.info));
    cells.push_back(cell(a.name.value_or(""), p.muted));
    cells.push_back(phase(a.phase_text));
    cells.push_back(participants_cell(d, a, p));
    cells.push_back(price_cell(q.bid, 8, p.gain(), p));
    cells.push_back(price_cell(q.ask, 8, p.loss(), p));
    cells.push_back(price_cell(q.spread, 7, spread_color(q, p), p));
    cells.push_back(a.is_owner ? cell(a.invite_code, p.warn) : cell(std::string(kDash), p.muted));
    cells.push_back(a.is_owner ? cell(std::string(label(L::role_owner)), p.info)
                               : cell(std::string(label(L::role_member)), p.muted));
    return term::Row{std::move(cells)};
}

}  // namespace

void draw_arena_list(term::Buffer& buf, term::Rect area, const DashboardState& state,
                     const PanelFocus& focus, bool compact) {
    const Palette p = palette();
    const term::Block block = panel_block(fmt::format(" [2] {} ", label(L::arenas_title)));

    term::Table table;
    term::TableState selection;
    {
        const auto lock = state.read_lock();
        const DashboardData& d = state.data();
        table.rows.reserve(d.arenas.size());
        for (std::size_t i = 0; i < d.arenas.size(); ++i) {
            const ArenaRow& a = d.arenas[i];
            table.rows.push_back(compact ? compact_row(d, a, p) : full_row(d, a, p));
            if (focus.arena_id == a.arena_id) selection.selected = i;
        }
    }

    if (table.rows.empty()) {
        term::Paragraph para;
        para.block = block;
        para.text = {term::Line(""),
                     term::Line(fmt::format("  {}", label(L::no_arenas)), fg_style(p.muted))};
        para.render(area, buf);
        return;
    }

    if (compact) {
        table.header = header_row({"SYM", "SESSION", "     MID", "TRD"}, fg_style(p.accent));
        table.widths = {Min(5), Length(9), Length(9), Length(6)};
    } else {
        table.header = header_row({"  ID", "SYM", "NAME", "SESSION", "TRD", "     BID", "     ASK",
                                   "  SPREAD", "INVITE", "ROLE"},
                                  fg_style(p.accent));
        table.widths = {Length(6), Length(5), Min(18),   Length(9), Length(6),
                        Length(9), Length(9), Length(8), Length(8), Length(7)};
    }
    table.block = block;
    table.column_spacing = 1;
    table.style = fg_style(p.fg).with_bg(p.bg);
    table.highlight_style = term::Style{}.with_bg(p.selection);
    // A fresh offset each frame: the table scrolls just far enough to show the selection.
    table.render(area, buf, selection);
}

}  // namespace zx::tui
