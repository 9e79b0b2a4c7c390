/*
 * Turns the dashboard data into the arena table in two steps: arena_list_model copies out the rows
 * that fit the panel, and arena_table formats them as coloured cells. draw_arena_list then puts
 * the table in a panel with its title, filter and staleness. The model owns copies of the row
 * data, so the later steps need no access to the dashboard data. The wide and compact forms share
 * the same rows and differ in columns, cells and hide order, which must be kept in step with each
 * other.
 */
#include "client-tui/ui/widgets/arena_list.hpp"

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/data/lookups.hpp"
#include "client-tui/data/quote.hpp"
#include "client-tui/ui/format.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/money_format.hpp"
#include "client-tui/ui/panel.hpp"
#include "common/int128.hpp"

namespace zx::tui {

// A stored price of 0 means that side has no quote and stays absent, so one-sided books get
// neither mid nor spread.
ArenaQuote arena_quote(const DashboardData& data, std::uint64_t asset_id) {
    ArenaQuote q;
    const auto it = data.books.find(asset_id);
    if (it == data.books.end()) return q;
    const BookRecord& book = it->second;
    if (book.best_bid != 0) q.bid = book.best_bid;
    if (book.best_ask != 0) q.ask = book.best_ask;
    if (q.bid && q.ask) {
        q.mid = quote_mid(*q.bid, *q.ask);
        // Prices are unsigned, so a crossed book must not be subtracted: a bid of 100 against an
        // ask of 98 gives 0, not a huge number.
        q.spread = *q.ask > *q.bid ? *q.ask - *q.bid : 0;
    }
    return q;
}

// The match is exact, including case. The colours come from the active palette, except the
// auction's magenta, which is the same in every theme.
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

using term::ColumnSpec;
constexpr auto R = term::Alignment::Right;

// These values are positions in kFullColumns and in the cells of full_cells. Inserting or moving a
// column means changing all three together, or values land under the wrong header and the hide
// order and sort mark point at the wrong column.
enum Full : std::uint8_t { Id, Sym, Name, Sess, Trd, Bid, Ask, Spread, Pnl, Invite, Role };
constexpr ColumnSpec kFullColumns[] = {
    {"ID", 5, 0, R},  {"SYM", 5},       {"NAME", 18, 6},  {"SESSION", 9},
    {"TRD", 5},       {"BID", 8, 0, R}, {"ASK", 8, 0, R}, {"SPREAD", 7, 0, R},
    {"PnL", 9, 0, R}, {"INVITE", 6},    {"ROLE", 6},
};
// The arena's name, phase and the user's role stay longest, then an owner's invite code, then
// the market's best prices (shown at 120 columns); the symbol, often the name again, goes
// before them.
constexpr std::uint8_t kFullHideOrder[] = {Id, Pnl, Spread, Trd, Sym, Ask, Bid, Invite};

// Follows the order of kCompactColumns and compact_cells in the same way.
enum Compact : std::uint8_t { CSym, CSess, CMid, CTrd };
constexpr ColumnSpec kCompactColumns[] = {
    {"SYM", 5, 0}, {"SESSION", 9}, {"MID", 8, 0, R}, {"TRD", 5}};
// Symbol and mid are not listed, so they are not offered for hiding.
constexpr std::uint8_t kCompactHideOrder[] = {CTrd, CSess};

TableCell price_cell(std::optional<std::uint64_t> raw, term::Color color, const Palette& p) {
    if (!raw) return cell(std::string(kDash), p.muted);
    return cell(format_price(price_value(*raw)), color);
}

// A missing spread, or a missing or zero mid, is muted, as there is no ratio to judge. A crossed
// book's spread of 0 counts as the tightest.
term::Color spread_color(const ArenaQuote& q, const Palette& p) {
    if (!q.spread || !q.mid || *q.mid == 0) return p.muted;
    // Exact integers: spread / mid * 10000 < 5  <=>  spread * 10000 < mid * 5.
    const u128 scaled = u128{*q.spread} * 10000;
    // The product is taken in 128 bits so that large prices cannot overflow it. With a mid of
    // 20000, a spread of 9 gives 90000 < 100000 and the gain colour, 10 already gives the warning
    // colour, and 40 the loss colour.
    if (scaled < u128{*q.mid} * 5) return p.gain();
    if (scaled < u128{*q.mid} * 20) return p.warn;
    return p.loss();
}

TableCell participants_cell(const ArenaRowModel& a, const Palette& p) {
    // A member is shown only their own credential: the others are not missing, just not
    // theirs to see.
    if (!a.is_owner) return cell(fmt::format("{}", a.num_traders), p.fg);
    // An owner sees \"3 / 5\" as a warning and \"5 / 5\" in green. \"0 / 0\" stays a warning,
    // because an arena without traders is not counted as complete.
    const bool full = a.traders_known == a.num_traders && a.traders_known != 0;
    return cell(fmt::format("{} / {}", a.traders_known, a.num_traders), full ? p.green : p.warn);
}

// The user's own profit, coloured as the participants table colours it.
TableCell pnl_cell(std::optional<std::int64_t> pnl, const Palette& p) {
    // No figures and a result of zero are kept apart: the first is a dash, the second a formatted
    // amount, both muted.
    if (!pnl) return cell(std::string(kDash), p.muted);
    return cell(format_money(*pnl, 9), *pnl == 0 ? p.muted : *pnl > 0 ? p.red : p.green);
}

TableCell phase(std::string_view text) {
    const PhaseCell c = phase_cell(text);
    return cell(std::string(c.text), c.color);
}

// `base` is the theme's palette and `p` the one muted while market data is stale. Cells drawn from
// `base` keep their colours then. The phase does too, because phase_cell reads the active palette
// itself.
std::vector<TableCell> compact_cells(const ArenaRowModel& a, const Palette& base,
                                     const Palette& p) {
    return {
        cell(a.symbol, base.info),
        phase(a.phase_text),
        a.quote.mid ? cell(fmt::format("{:.2f}", price_value(*a.quote.mid)), p.fg)
                    : cell(std::string(kDash), p.muted),
        participants_cell(a, base),
    };
}

// The order must match kFullColumns. The invite code is put in a cell only for the owner; a
// member's row has a dash there.
std::vector<TableCell> full_cells(const ArenaRowModel& a, const Palette& base, const Palette& p) {
    return {
        cell(fmt::format("{}", a.arena_id), base.muted),
        cell(a.symbol, base.info),
        cell(a.name, base.muted),
        phase(a.phase_text),
        participants_cell(a, base),
        price_cell(a.quote.bid, p.gain(), p),
        price_cell(a.quote.ask, p.loss(), p),
        price_cell(a.quote.spread, spread_color(a.quote, p), p),
        pnl_cell(a.pnl, p),
        a.is_owner ? cell(a.invite_code, base.warn) : cell(std::string(kDash), base.muted),
        a.is_owner ? cell(std::string(label(L::role_owner)), base.info)
                   : cell(std::string(label(L::role_member)), base.muted),
    };
}

// Counts participants that have a record under this arena and user, leaving out generators, so
// that the figure can be compared with the arena's number of traders.
std::uint64_t traders_known(const DashboardData& d, std::uint64_t arena_id) {
    std::uint64_t n = 0;
    for (const ParticipantLabel& who : participant_order(d, arena_id)) {
        if (!who.generator && d.participants.contains({arena_id, who.user_id})) ++n;
    }
    return n;
}

}  // namespace

// The compact form has neither a name nor a profit column. A list sorted by one of them keeps its
// order there but shows no sort mark.
std::optional<std::size_t> arena_sort_column(std::uint8_t sort, bool compact) {
    switch (static_cast<ArenaSort>(sort)) {
        case ArenaSort::Listed:
            return std::nullopt;
        case ArenaSort::Name:
            return compact ? std::nullopt : std::optional<std::size_t>(Name);
        case ArenaSort::Pnl:
            return compact ? std::nullopt : std::optional<std::size_t>(Pnl);
    }
    return std::nullopt;
}

ArenaListModel arena_list_model(const DashboardData& d, const PanelFocus& focus, bool compact,
                                std::size_t room, std::chrono::steady_clock::time_point now,
                                const ListRows* list) {
    ArenaListModel m;
    m.compact = compact;
    m.selectable = focus.moves == Moves::Arenas;
    m.total = d.arenas.size();
    m.stale = market_stale_for(d, now);
    std::vector<const ArenaRow*> arenas;
    // A missing `list` and one without a shown selection both fall back to every arena in its
    // stored order. Otherwise the ids set the order, and an id whose arena no longer exists is
    // skipped, so the caption counts the arenas found and not the ids.
    if (const auto* shown = list ? list->shown() : nullptr) {
        for (const std::uint64_t id : *shown)
            if (const ArenaRow* a = find_arena(d, id)) arenas.push_back(a);
    } else {
        for (const ArenaRow& a : d.arenas)
            arenas.push_back(&a);
    }
    if (list) {
        m.caption = {list->query.filter, list->query.editing, arenas.size(), m.total};
        m.sort = list->query.sort;
        m.descending = list->query.descending;
    }
    // This index is into the filtered and ordered list. It stays empty when the focused arena is
    // filtered out, and no row is marked.
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < arenas.size() && focus.arena_id; ++i) {
        if (arenas[i]->arena_id == *focus.arena_id) {
            selected = i;
            break;
        }
    }
    const std::size_t first = first_visible(arenas.size(), selected, room);
    for (std::size_t i = first; i < arenas.size() && i < first + room; ++i) {
        const ArenaRow& a = *arenas[i];
        ArenaRowModel row;
        row.arena_id = a.arena_id;
        row.symbol = asset_symbol(d, a.market_asset_id);
        row.name = arena_display_name(d, a);
        row.phase_text = a.phase_text;
        row.invite_code = a.invite_code;
        row.is_owner = a.is_owner;
        row.traders_known = traders_known(d, a.arena_id);
        row.num_traders = a.num_traders;
        row.quote = arena_quote(d, a.market_asset_id);
        row.pnl = own_arena_pnl(d, a);
        // The selection is stored relative to the visible rows, and must be taken before the push,
        // while the size is still the new row's index. If the window starts at 21, item 30 becomes
        // row 9.
        if (selected == i) m.selected = m.rows.size();
        m.rows.push_back(std::move(row));
    }
    return m;
}

TableView arena_table(const ArenaListModel& m) {
    const Palette base = palette();
    // Only feed values lose their colour when stale; header, marker and selection continue to use
    // `base`.
    const Palette p = m.stale ? stale_palette(base) : base;
    TableView t;
    // The table only points at its columns and hide order. These arrays live as long as the
    // program, so the view can be returned.
    t.columns = m.compact ? std::span<const ColumnSpec>(kCompactColumns) : kFullColumns;
    t.hide_order = m.compact ? std::span<const std::uint8_t>(kCompactHideOrder) : kFullHideOrder;
    t.header_style = fg_style(base.accent);
    for (const ArenaRowModel& r : m.rows)
        t.rows.emplace_back().cells =
            m.compact ? compact_cells(r, base, p) : full_cells(r, base, p);
    // Has to follow the loop above, since the gutter, highlight and sort mark are applied to rows
    // that already exist.
    mark_list(t, m, arena_sort_column(m.sort, m.compact), base);
    return t;
}

void draw_arena_list(term::Buffer& buf, term::Rect area, const ArenaListModel& m) {
    const term::Block block = panel_block(stale_title(
        caption_title(fmt::format(" [2] {} ", label(L::arenas_title)), m.caption), m.stale));
    std::optional<std::string_view> empty;
    // Tests the unfiltered total, so a filter that matches nothing leaves an empty table with its
    // filter line instead of claiming there are no arenas.
    if (m.total == 0) empty = label(L::no_arenas);
    draw_table_panel(buf, area, block, arena_table(m), empty, &m.caption);
}

}  // namespace zx::tui
