/*
 * Turns an arena's members into a table of holdings, worth and returns. participants_model takes a
 * snapshot of the dashboard data: it settles the order, picks the slice that fits, and works out
 * figures for that slice alone. draw_participants then needs nothing but that model, which
 * participants_table converts to styled cells. Column positions are shared by the column specs,
 * the row cells and the sort marker, so these must change together. Member names are resolved
 * while the model is built, the other labels while drawing.
 */
#include "client-tui/ui/widgets/participants.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/data/lookups.hpp"
#include "client-tui/data/quote.hpp"
#include "client-tui/list_query.hpp"
#include "client-tui/ui/format.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/money_format.hpp"
#include "client-tui/ui/panel.hpp"
#include "common/int128.hpp"

namespace zx::tui {
namespace {

using term::ColumnSpec;
constexpr auto R = term::Alignment::Right;

// The enumerators are indices into kColumns, in the same order, and row_cells pushes its cells in
// that order too. A column added or moved in one place must move in all three, or values land
// under the wrong heading.
enum Col : std::uint8_t { Id, Role, Cash, Inv, Value, Pnl, Ret, Std, Fills };
constexpr ColumnSpec kColumns[] = {
    {"ID", 6, 0, R},  {"ROLE", 9, 6},   {"CASH", 9, 0, R}, {"INV", 7, 0, R},   {"VALUE", 9, 0, R},
    {"PnL", 9, 0, R}, {"RET", 9, 0, R}, {"STD", 9, 0, R},  {"FILLS", 5, 0, R},
};
// Who, what they are worth and their return stay longest.
constexpr std::uint8_t kHideOrder[] = {Fills, Std, Id, Inv, Cash, Pnl};

// Values beyond 64 bits show at the edge of the range instead of wrapping.
std::int64_t clamp64(i128 v) {
    // Bounds are held as i128 because std::clamp needs one type for its three arguments; after it
    // the cast loses nothing.
    constexpr i128 lo = std::numeric_limits<std::int64_t>::min();
    constexpr i128 hi = std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::clamp(v, lo, hi));
}

// Goes from the arena to its market asset, then to that asset's book. An unknown arena or a market
// with no book yet gives none, which participant_figures treats as an unknown price.
std::optional<std::uint64_t> arena_mid(const DashboardData& d, std::uint64_t arena_id) {
    const ArenaRow* arena = find_arena(d, arena_id);
    if (!arena) return std::nullopt;
    const auto book = d.books.find(arena->market_asset_id);
    if (book == d.books.end()) return std::nullopt;
    return quote_mid(book->second.best_bid, book->second.best_ask);
}

TableCell dash(const Palette& p) {
    return cell(std::string(kDash), p.muted);
}

// Either path yields nine cells, one per column. Without stats that is ID, ROLE, CASH and INV,
// then five dashes for VALUE through FILLS.
std::vector<TableCell> row_cells(const ParticipantRowModel& r, const Palette& p, bool stale) {
    std::vector<TableCell> cells;
    cells.reserve(9);
    cells.push_back(cell(fmt::format("{}", r.user_id), p.muted));
    cells.push_back(cell(r.label, r.generator ? p.info : p.fg));
    if (!r.has_stats) {
        cells.push_back(cell(format_money(r.cash, 9), p.muted));
        cells.push_back(cell(format_count(r.inventory, 0), p.muted));
        for (int i = 0; i < 5; ++i)
            cells.push_back(dash(p));
        return cells;
    }
    const ParticipantFigures& f = r.figures;
    // Profit is a direction like any price move, so it follows the language's colours; a
    // stale figure is history and shows none.
    const std::int64_t pnl = f.pnl.value_or(0);
    // Red for a profit and green for a loss in both languages: this table's colours are fixed,
    // unlike the market's gain and loss.
    const term::Color tone = stale || pnl == 0 ? p.muted : pnl > 0 ? p.red : p.green;
    // Value depends on the market's mid, so it dims with stale data; cash and inventory do not use
    // the mid and keep their colour.
    const term::Color value_color = stale ? p.muted : p.fg;
    cells.push_back(cell(format_money(r.cash, 9), p.fg));
    cells.push_back(cell(format_count(r.inventory, 0), p.fg));
    cells.push_back(f.value ? cell(format_money(*f.value, 9), value_color) : dash(p));
    cells.push_back(f.pnl ? cell(format_money(*f.pnl, 9), tone) : dash(p));
    cells.push_back(f.ret ? cell(format_percent(*f.ret), tone) : dash(p));
    // The deviation is a plain number, not an optional: a member with fewer than two returns reads
    // as zero here, not as a dash.
    cells.push_back(cell(format_percent(f.std), p.warn));
    cells.push_back(cell(fmt::format("{}", r.fill_count), p.muted));
    return cells;
}

}  // namespace

std::optional<std::size_t> participant_sort_column(std::uint8_t sort) {
    // The cast accepts any byte, so a number that matches no enumerator falls past the switch and
    // gives none, like Listed. With no default case, compilers that check enum switches can point
    // out a newly added sort.
    switch (static_cast<ParticipantSort>(sort)) {
        case ParticipantSort::Listed:
            return std::nullopt;
        case ParticipantSort::Pnl:
            return Pnl;
        case ParticipantSort::Ret:
            return Ret;
        case ParticipantSort::Value:
            return Value;
        case ParticipantSort::Std:
            return Std;
        case ParticipantSort::Fills:
            return Fills;
    }
    return std::nullopt;
}

double sample_std(const std::deque<double>& xs) {
    const std::size_t n = xs.size();
    // Also keeps the divisor n - 1 from being zero, or from wrapping round for an empty list. For
    // returns 1, 2, 3 the mean is 2, the squares sum to 2, and the result is sqrt(2 / 2) = 1.
    if (n < 2) return 0.0;
    double mean = 0.0;
    for (double x : xs)
        mean += x;
    mean /= static_cast<double>(n);
    double sq = 0.0;
    for (double x : xs)
        sq += (x - mean) * (x - mean);
    return std::sqrt(sq / static_cast<double>(n - 1));
}

ParticipantFigures participant_figures(const ParticipantRow& row,
                                       std::optional<std::uint64_t> mid) {
    ParticipantFigures f;
    f.std = sample_std(row.returns);
    // With nothing held the mid does not matter, so the value is simply the cash; with holdings
    // and no mid only std is filled in.
    if (row.inventory != 0 && !mid) return f;
    // Each figure fits 128 bits; clamping them before the difference keeps that one in too.
    const std::int64_t value = clamp64(i128{row.inventory} * mid.value_or(0) + row.cash);
    // Worked example: 10 held at mid 5000 with cash 50000 is worth 100000. A start of 10 at 4000
    // with cash 40000 gives v0 = 80000, hence pnl 20000 and ret 100000 / 80000 - 1 = 0.25.
    const std::int64_t v0 =
        clamp64(i128{row.initial_price} * row.initial_inventory + row.initial_cash);
    f.value = value;
    f.pnl = clamp64(i128{value} - v0);
    f.ret = v0 != 0 ? static_cast<double>(value) / static_cast<double>(v0) - 1.0 : 0.0;
    return f;
}

ParticipantsModel participants_model(const DashboardData& d, const PanelFocus& focus,
                                     std::size_t room, std::chrono::steady_clock::time_point now,
                                     const ListRows* list) {
    ParticipantsModel m;
    m.arena_id = focus.arena_id;
    m.selectable = focus.moves == Moves::Participants;
    if (!focus.arena_id) return m;
    m.stale = market_stale_for(d, now);
    const auto& listed = participant_order(d, *focus.arena_id);
    m.total = listed.size();
    std::vector<const ParticipantLabel*> order;
    // A list worked out for another arena is ignored here, since its ids belong to other members.
    const auto* shown = list && list->scope == *focus.arena_id ? list->shown() : nullptr;
    if (shown) {
        // The outer loop runs over the list's ids so that its order wins; an id no longer among
        // the arena's members is dropped.
        for (const std::uint64_t id : *shown) {
            for (const ParticipantLabel& p : listed)
                if (p.user_id == id) order.push_back(&p);
        }
    } else {
        for (const ParticipantLabel& p : listed)
            order.push_back(&p);
    }
    if (list) {
        m.caption = {list->query.filter, list->query.editing, order.size(), m.total};
        m.sort = list->query.sort;
        m.descending = list->query.descending;
    }
    std::optional<std::size_t> selected;
    // Without a participant key the loop never runs. A key that the filter has removed is not
    // found, and no row is selected.
    for (std::size_t i = 0; i < order.size() && focus.participant_key; ++i) {
        if (order[i]->user_id == *focus.participant_key) {
            selected = i;
            break;
        }
    }
    // Looked up once, so the rows of one model are valued at the same mid.
    const std::optional<std::uint64_t> mid = arena_mid(d, *focus.arena_id);
    const std::size_t first = first_visible(order.size(), selected, room);
    for (std::size_t i = first; i < order.size() && i < first + room; ++i) {
        const ParticipantLabel& who = *order[i];
        ParticipantRowModel r;
        r.user_id = who.user_id;
        r.label = participant_text(who);
        r.generator = who.generator;
        const auto stats = d.participants.find({*focus.arena_id, who.user_id});
        // No stats yet: the row shows the starting cash and inventory from the arena's list, and
        // has_stats stays false, so row_cells mutes them.
        if (stats == d.participants.end()) {
            r.cash = who.initial_cash;
            r.inventory = who.initial_inventory;
        } else {
            r.has_stats = true;
            r.cash = stats->second.cash;
            r.inventory = stats->second.inventory;
            r.figures = participant_figures(stats->second, mid);
            r.fill_count = stats->second.fill_count;
        }
        // `selected` counts within the whole order, m.selected within the visible rows. It is
        // taken before the push, when the size is this row's index: with first = 5 and selected =
        // 7 it becomes 2.
        if (selected == i) m.selected = m.rows.size();
        m.rows.push_back(std::move(r));
    }
    return m;
}

std::string participant_text(const ParticipantLabel& who) {
    std::string text = who.name;
    if (text.empty()) {
        text = who.generator ? std::string(label(L::role_generator))
                             : fmt::format("{} {}", label(L::role_trader), who.trader);
    }
    if (who.me) text += label(L::me_suffix);
    return text;
}

TableView participants_table(const ParticipantsModel& m) {
    const Palette p = palette();
    TableView t;
    t.columns = kColumns;
    t.hide_order = kHideOrder;
    t.header_style = fg_style(p.accent);
    for (const ParticipantRowModel& r : m.rows)
        t.rows.emplace_back().cells = row_cells(r, p, m.stale.has_value());
    mark_list(t, m, participant_sort_column(m.sort), p);
    return t;
}

void draw_participants(term::Buffer& buf, term::Rect area, const ParticipantsModel& m) {
    std::string title =
        m.arena_id ? fmt::format(" {} — Arena #{} ", label(L::participants_title), *m.arena_id)
                   : fmt::format(" {} ", label(L::participants_title));
    const term::Block block =
        panel_block(stale_title(caption_title(std::move(title), m.caption), m.stale));
    std::optional<std::string_view> empty;
    // Tests the count before filtering, so a filter that matches nobody does not claim that the
    // arena has no participants.
    if (m.total == 0) empty = label(L::no_participants);
    draw_table_panel(buf, area, block, participants_table(m), empty, &m.caption);
}

}  // namespace zx::tui
