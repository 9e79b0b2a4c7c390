/*
 * Builds the asset table from the dashboard's books, titles and reference data. asset_list_model
 * picks the window of ids that fits and copies each one's raw figures into a row; asset_table
 * derives mid, spread and return from them and formats the cells; draw_asset_list frames the
 * result. Raw prices use 0 for \"none\" and are turned into absent values before formatting, so
 * they appear as dashes. One session code feeds both the lifecycle and the session column, through
 * two different mappings.
 */
#include "client-tui/ui/widgets/asset_list.hpp"

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/data/lookups.hpp"
#include "client-tui/data/quote.hpp"
#include "client-tui/ui/format.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "common/int128.hpp"
#include "term/text.hpp"

namespace zx::tui {

// Codes 3 to 6 all read as trading here and differ only in colour. The colours are those
// trading_cell gives the same codes, so code 5 is a red trade label in this column and a red
// suspended label in the next.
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

// Covers only the codes that say something about trading. The rest, such as 0 or 7, show a dash,
// and their meaning is left to lifecycle_cell.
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

namespace {

using term::Alignment;
using term::ColumnSpec;

constexpr auto R = Alignment::Right;

// Positions in kFullColumns and in the cells of full_cells, used by the hide order and
// asset_sort_column as well. A new column has to be added at the same place in the enum, the specs
// and the cells.
enum Full : std::uint8_t {
    Id,
    Sym,
    Name,
    Life,
    Sess,
    Bid,
    Ask,
    Spread,
    Open,
    Ret,
    Vol,
    Amt,
    Trades
};
constexpr ColumnSpec kFullColumns[] = {
    {"ID", 5, 0, R},  {"SYM", 5},       {"NAME", 18, 6},     {"LIFECYCLE", 9},  {"SESSION", 9},
    {"BID", 8, 0, R}, {"ASK", 8, 0, R}, {"SPREAD", 7, 0, R}, {"OPEN", 8, 0, R}, {"RET", 7, 0, R},
    {"VOL", 9, 0, R}, {"AMT", 8, 0, R}, {"TRADES", 6, 0, R},
};
// What a trader needs least goes first; symbol, bid, ask and return always stay.
constexpr std::uint8_t kFullHideOrder[] = {Life, Id, Trades, Open, Vol, Name, Amt, Spread, Sess};

// Same rule for kCompactColumns and compact_cells. This form has a mid column in place of separate
// bid and ask.
enum Compact : std::uint8_t { CSym, CName, CSess, CMid, CSpr, COpen, CRet };
constexpr ColumnSpec kCompactColumns[] = {
    {"SYM", 5},       {"NAME", 8, 4},    {"SESSION", 9},   {"MID", 9, 0, R},
    {"SPR", 6, 0, R}, {"OPEN", 8, 0, R}, {"RET", 7, 0, R},
};
// Symbol, mid and return are absent from this list, so it gives no point at which they hide.
constexpr std::uint8_t kCompactHideOrder[] = {COpen, CSpr, CName, CSess};

// One asset's quote figures, derived once for either table form.
struct Quote {
    std::optional<std::uint64_t> mid;
    std::optional<std::uint64_t> spread;
    // Absent when the row's reference price is 0.
    std::optional<std::uint64_t> open;
    // A fraction, not a percentage: a mid of 105 over an open of 100 gives 0.05.
    std::optional<double> ret;
};

Quote quote_of(const AssetRowModel& row) {
    Quote q;
    q.mid = quote_mid(row.bid, row.ask);
    q.spread = quote_spread(row.bid, row.ask);
    if (row.open != 0) q.open = row.open;
    // An open of 0 was left absent above, so this test also rules out a division by zero.
    if (q.mid && q.open) {
        // Both are converted before dividing, because integer division would turn 105 / 100 into 1
        // and the return into 0.
        q.ret = static_cast<double>(*q.mid) / static_cast<double>(*q.open) - 1.0;
    }
    return q;
}

term::Color spread_color(const Quote& q, const Palette& p) {
    if (!q.spread || !q.mid) return p.muted;
    // Compared as exact integers so that 5 and 20 bps fall on the documented side.
    const u128 scaled = u128{*q.spread} * 10000;
    // Both limits are exclusive. For a mid of 40000, a spread of 19 gives 190000 < 200000 and the
    // gain colour; 20 moves to the warning colour and 80 to the loss colour. The 128-bit product
    // cannot overflow for 64-bit prices.
    if (scaled < u128{*q.mid} * 5) return p.gain();
    if (scaled < u128{*q.mid} * 20) return p.warn;
    return p.loss();
}

std::string dash() {
    return std::string(kDash);
}

// A dash takes the caller's colour too, so a missing bid is still drawn in the bid's colour.
TableCell price_cell(std::optional<std::uint64_t> raw, term::Color color) {
    return cell(raw ? format_price(price_value(*raw)) : dash(), color);
}

TableCell two_decimals_cell(std::optional<std::uint64_t> raw, term::Color color) {
    return cell(raw ? fmt::format("{:.2f}", price_value(*raw)) : dash(), color);
}

TableCell spread_cell(const Quote& q, const Palette& p) {
    if (!q.spread) return cell(dash(), p.muted);
    return cell(format_price(price_value(*q.spread)), spread_color(q, p));
}

TableCell return_cell(const Quote& q, const Palette& p) {
    if (!q.ret) return cell(dash(), p.muted);
    // The colour follows shown_sign and not a comparison of the raw value with zero; a sign of 0
    // is muted.
    const int sign = shown_sign(*q.ret);
    return cell(format_return(*q.ret, 0), sign > 0 ? p.gain() : sign < 0 ? p.loss() : p.muted);
}

// A count of 0 is shown as a dash, the same as a missing value.
TableCell count_cell(std::uint64_t v, term::Color color) {
    return cell(v == 0 ? dash() : fmt::format("{}", v), color);
}

TableCell phase(PhaseCell c) {
    return cell(std::string(c.text), c.color);
}

// Bridges the raw rows, where 0 means no price, to price_cell, which shows a dash only for an
// absent value.
std::optional<std::uint64_t> nonzero(std::uint64_t v) {
    return v != 0 ? std::optional(v) : std::nullopt;
}

// `p` is the palette muted while the feed is stale, `base` the unmuted one. The open uses `base`
// because it comes from the asset's reference data and not from the book. The two phase mappings
// read the active palette themselves and so keep their colours.
std::vector<TableCell> compact_cells(const AssetRowModel& row, const Palette& base,
                                     const Palette& p) {
    const Quote q = quote_of(row);
    return {
        {row.symbol, bold_style(base.info)},
        cell(row.name, base.muted),
        phase(trading_cell(row.session_state)),
        q.mid ? cell(fmt::format("{:.2f}", price_value(*q.mid)), p.fg) : cell(dash(), p.muted),
        spread_cell(q, p),
        two_decimals_cell(q.open, base.warn),
        return_cell(q, p),
    };
}

// Must list its cells in the order of kFullColumns. The quote is derived once, so spread, open and
// return in a row rest on the same figures.
std::vector<TableCell> full_cells(const AssetRowModel& row, const Palette& base, const Palette& p) {
    const Quote q = quote_of(row);
    return {
        cell(fmt::format("{}", row.id), base.muted),
        {row.symbol, bold_style(base.info)},
        cell(row.name, base.muted),
        phase(lifecycle_cell(row.session_state)),
        phase(trading_cell(row.session_state)),
        price_cell(nonzero(row.bid), p.gain()),
        price_cell(nonzero(row.ask), p.loss()),
        spread_cell(q, p),
        price_cell(q.open, base.warn),
        return_cell(q, p),
        count_cell(row.volume, p.fg),
        cell(format_turnover(row.amount), p.fg),
        count_cell(row.trades, p.muted),
    };
}

}  // namespace

// Answers for the form being drawn: id, volume, amount and trades exist only in the wide one, mid
// only in the compact one. When the sorted column is missing, the rows keep their order and no
// header is marked.
std::optional<std::size_t> asset_sort_column(std::uint8_t sort, bool compact) {
    switch (static_cast<AssetSort>(sort)) {
        case AssetSort::ById:
            return compact ? std::nullopt : std::optional<std::size_t>(Id);
        case AssetSort::Symbol:
            return compact ? std::size_t{CSym} : std::size_t{Sym};
        case AssetSort::Ret:
            return compact ? std::size_t{CRet} : std::size_t{Ret};
        case AssetSort::Spread:
            return compact ? std::size_t{CSpr} : std::size_t{Spread};
        case AssetSort::Vol:
            return compact ? std::nullopt : std::optional<std::size_t>(Vol);
        case AssetSort::Amt:
            return compact ? std::nullopt : std::optional<std::size_t>(Amt);
        case AssetSort::Trades:
            return compact ? std::nullopt : std::optional<std::size_t>(Trades);
        case AssetSort::Mid:
            return compact ? std::optional<std::size_t>(CMid) : std::nullopt;
    }
    return std::nullopt;
}

AssetListModel asset_list_model(const DashboardData& d, const PanelFocus& focus, bool compact,
                                std::size_t room, std::chrono::steady_clock::time_point now,
                                const ListRows* list) {
    AssetListModel m;
    m.compact = compact;
    m.stale = market_stale_for(d, now);
    m.selectable = focus.moves == Moves::Markets;
    m.arena_runtime = d.arena_runtime;
    const auto* shown = list ? list->shown() : nullptr;
    // The full order is computed only when the list supplies no ids of its own. `ids` then refers
    // to this local vector, which must therefore live until the rows are built.
    const std::vector<std::uint64_t> all =
        shown ? std::vector<std::uint64_t>{} : market_list_order(d);
    const std::vector<std::uint64_t>& ids = shown ? *shown : all;
    // With supplied ids their count is only what the filter left, so the total has to come from
    // the list itself.
    m.total = shown ? list->rows.total : ids.size();
    if (list) {
        m.caption = {list->query.filter, list->query.editing, ids.size(), m.total};
        m.sort = list->query.sort;
        m.descending = list->query.descending;
    }
    // An index into `ids`, empty when the focused asset is not among them; the window is then
    // chosen without a selection.
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < ids.size() && focus.asset_id; ++i) {
        if (ids[i] == *focus.asset_id) selected = i;
    }
    // Only the rows that show are copied out: a long list costs what a screenful costs.
    const std::size_t first = first_visible(ids.size(), selected, room);
    for (std::size_t i = first; i < ids.size() && i < first + room; ++i) {
        const std::uint64_t id = ids[i];
        // Every id in the window needs a book, since `at` throws for a missing key. A title or
        // reference data may be missing; the row then keeps its initial name or open.
        const BookRecord& book = d.books.at(id);
        AssetRowModel row;
        row.id = id;
        row.symbol = asset_symbol(d, id);
        if (const auto t = d.asset_titles.find(id); t != d.asset_titles.end()) row.name = t->second;
        row.session_state = book.session_state;
        row.bid = book.best_bid;
        row.ask = book.best_ask;
        if (const auto a = d.asset_info.find(id); a != d.asset_info.end()) {
            // What the table calls open is the reference price from the asset's risk settings, so
            // the return is measured against that and not against a first trade.
            row.open = a->second.risk.reference_price;
        }
        row.volume = book.volume;
        row.amount = book.amount;
        // Wrapping, like the volume and turnover sums beside it.
        row.trades = book.trades_a + book.trades_b;
        // Translates the list index into a row index, before the push while the size still equals
        // the new row's position: with a window starting at 40, asset 43 becomes row 3.
        if (selected == i) m.selected = m.rows.size();
        m.rows.push_back(std::move(row));
    }
    return m;
}

TableView asset_table(const AssetListModel& m) {
    const Palette base = palette();
    // While stale, values from the feed are muted through `p`; header and list marks stay in
    // `base`, so the selection remains visible.
    const Palette p = m.stale ? stale_palette(base) : base;
    TableView t;
    t.columns = m.compact ? std::span<const ColumnSpec>(kCompactColumns) : kFullColumns;
    t.hide_order = m.compact ? std::span<const std::uint8_t>(kCompactHideOrder) : kFullHideOrder;
    t.header_style = bold_style(base.accent);
    t.rows.reserve(m.rows.size());
    for (const AssetRowModel& r : m.rows)
        t.rows.emplace_back().cells =
            m.compact ? compact_cells(r, base, p) : full_cells(r, base, p);
    // Runs last because it marks and highlights finished rows.
    mark_list(t, m, asset_sort_column(m.sort, m.compact), base);
    return t;
}

void draw_asset_list(term::Buffer& buf, term::Rect area, const AssetListModel& m) {
    const term::Block block = panel_block(stale_title(
        caption_title(fmt::format(" [1] {} ", label(L::assets_title)), m.caption), m.stale));
    std::optional<std::string_view> empty;
    // Depends on the total and not on the visible rows, so a filter without matches does not bring
    // up this message. The wording differs because under an arena runtime an empty list is
    // reported as having no exchange markets, and otherwise as still waiting for data.
    if (m.total == 0) empty = label(m.arena_runtime ? L::no_exchange_markets : L::waiting_market);
    draw_table_panel(buf, area, block, asset_table(m), empty, &m.caption);
}

}  // namespace zx::tui
