/*
 * Presents the stored order list of one asset as a panel and derives two other views from it.
 * my_orders_model reduces the stored entry to a state, sums both sides and keeps the rows that
 * fit; my_orders_table formats rows and totals; draw_my_orders chooses a message, the error text
 * or the table by that state. resting_levels and kill_note read the stored entry directly, so each
 * handles an absent list itself.
 */
#include "client-tui/ui/widgets/my_orders.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "client-tui/data/lookups.hpp"
#include "client-tui/ui/format.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "term/columns.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {
namespace {

using term::ColumnSpec;
using Clock = std::chrono::steady_clock;
constexpr auto R = term::Alignment::Right;

// Positions in kColumns for kHideOrder; the cells of order rows and total rows follow the same
// sequence.
enum Col : std::uint8_t { Side, Price, Open, Filled, Age };
constexpr ColumnSpec kColumns[] = {
    {"SIDE", 4}, {"PRICE", 9, 0, R}, {"OPEN", 6, 0, R}, {"FILLED", 6, 0, R}, {"AGE", 4, 0, R},
};
// Which way, at what price and how much stay at every width.
constexpr std::uint8_t kHideOrder[] = {Age, Filled};
// The rule and the two totals under the orders.
constexpr std::size_t kTotalRows = 3;

// Side 0 is a buy, and any other code counts as a sell.
bool is_buy(const OwnOrder& o) {
    return o.side == 0;
}

// How long ago the list was read; never negative.
Clock::duration list_age(const MyOrders& mine, Clock::time_point now) {
    return now > mine.taken_at ? now - mine.taken_at : Clock::duration::zero();
}

}  // namespace

MyOrdersModel my_orders_model(const DashboardData& d, std::optional<std::uint64_t> asset_id,
                              std::size_t room, Clock::time_point now) {
    MyOrdersModel m;
    if (!asset_id) return m;
    // Set before the state is decided, so the title can carry the notice while the panel is
    // waiting or failed too.
    m.observer_lost = observer_lost_for(d, now);
    const auto it = d.my_orders.find(*asset_id);
    // An entry with neither a list nor an error still counts as waiting. Past this check at least
    // one of the two is set, which is what allows the error to be read below when there are no
    // orders.
    if (it == d.my_orders.end() || (!it->second.orders && !it->second.error)) {
        m.state = MyOrdersModel::State::Waiting;
        return m;
    }
    const MyOrders& mine = it->second;
    // A list wins over an error: with both set the panel stays Listed, and the age in the title
    // tells how old the figures are.
    if (!mine.orders) {
        m.state = MyOrdersModel::State::Failed;
        m.error = *mine.error;
        return m;
    }
    m.state = MyOrdersModel::State::Listed;
    m.age = list_age(mine, now);
    m.total = mine.orders->size();
    // A room of 10 leaves 7 order rows; a room of 3 or less leaves none, and the test keeps the
    // unsigned subtraction from wrapping.
    const std::size_t shown = room > kTotalRows ? room - kTotalRows : 0;
    for (const OwnOrder& o : *mine.orders) {  // kept in book order
        SideTotal& side = is_buy(o) ? m.buys : m.sells;
        ++side.count;
        side.open += o.open;
        // Skips the row but not the rest of the loop, because the counts and open sums must cover
        // every order, also those without a line.
        if (m.rows.size() >= shown) continue;
        MyOrderRow row{is_buy(o), o.price, o.open, o.filled, std::nullopt};
        // A placing time of 0 means unknown, and one after the list's wall time would wrap the
        // unsigned difference; both leave the age empty. Otherwise the order's age at the reading
        // is added to the list's own age: placed 5 s before a list that is now 2 s old gives 7 s.
        if (o.placed_ns != 0 && o.placed_ns <= mine.taken_wall_ns) {
            row.age = m.age + std::chrono::duration_cast<Clock::duration>(
                                  std::chrono::nanoseconds(mine.taken_wall_ns - o.placed_ns));
        }
        m.rows.push_back(row);
    }
    return m;
}

TableView my_orders_table(const MyOrdersModel& m) {
    const Palette p = palette();
    TableView t;
    t.columns = kColumns;
    t.hide_order = kHideOrder;
    t.header_style = bold_style(p.muted);
    for (const MyOrderRow& r : m.rows) {
        const term::Color side = r.buy ? p.gain() : p.loss();
        TableRow row;
        row.cells = {
            {std::string(label(r.buy ? L::side_buy : L::side_sell)), bold_style(side)},
            {format_price(price_value(r.price)), fg_style(side)},
            {fmt::format("{}", r.open), fg_style(p.info)},
            {fmt::format("{}", r.filled), fg_style(p.muted)},
            {r.age ? format_age(*r.age) : std::string(kDash), fg_style(p.muted)},
        };
        t.rows.push_back(std::move(row));
    }
    // These three rows are added even when no order row fits. kTotalRows counts them, so the two
    // must change together.
    TableRow rule;
    rule.rule = true;
    rule.cells = {{"", fg_style(p.muted)}};
    t.rows.push_back(std::move(rule));
    for (const bool buy : {false, true}) {
        const SideTotal& s = buy ? m.buys : m.sells;
        const term::Color side = buy ? p.gain() : p.loss();
        TableRow row;
        row.cells = {
            {std::string(label(buy ? L::side_buy : L::side_sell)), bold_style(side)},
            {fmt::format("×{}", s.count), fg_style(p.fg)},
            {fmt::format("{}", s.open), bold_style(p.info)},
            {"", {}},
            {"", {}},
        };
        t.rows.push_back(std::move(row));
    }
    return t;
}

void draw_my_orders(term::Buffer& buf, term::Rect area, const MyOrdersModel& m) {
    std::string title = fmt::format(" {} ", label(L::my_orders_title));
    if (m.state == MyOrdersModel::State::Listed) {
        // The count "k" would cancel stays in the title at every width; the words give way.
        const std::size_t room = area.width > 2 ? area.width - 2u : 0u;
        // The long form is tried first; if neither fits, the short one stays.
        for (const L form : {L::kill_count, L::kill_count_short}) {
            title = fmt::format(" {} · {} ", label(L::my_orders_title),
                                fmt::format(fmt::runtime(label(form)), m.total, format_age(m.age)));
            if (term::display_width(title) <= room) break;
        }
    }
    const term::Block block = panel_block(observer_title(std::move(title), m.observer_lost));
    switch (m.state) {
        case MyOrdersModel::State::NoAsset:
        case MyOrdersModel::State::Waiting:
            draw_message_panel(buf, area, block, label(L::orders_waiting));
            return;
        case MyOrdersModel::State::Failed: {
            const term::Rect inner = block.inner(area);
            term::Paragraph para;
            para.block = block;
            para.text.emplace_back("");
            const std::string text = fmt::format(fmt::runtime(label(L::orders_failed)), m.error);
            // The two cells taken off are the indent put before each wrapped line: an inner width
            // of 30 wraps at 28.
            const auto width = static_cast<std::uint16_t>(inner.width > 2 ? inner.width - 2 : 0);
            for (const std::string& line : term::wrap_words(text, width))
                para.text.push_back(term::Line("  " + line, fg_style(palette().red)));
            para.render(area, buf);
            return;
        }
        case MyOrdersModel::State::Listed:
            break;
    }
    std::optional<std::string_view> empty;
    // Tests the total rather than the rows, since a short panel may have no order rows and still
    // has totals to show.
    if (m.total == 0) empty = label(L::no_orders);
    draw_table_panel(buf, area, block, my_orders_table(m), empty);
}

RestingLevels resting_levels(const DashboardData& d, std::uint64_t asset_id) {
    RestingLevels out;
    const auto it = d.my_orders.find(asset_id);
    if (it == d.my_orders.end() || !it->second.orders) return out;
    for (const OwnOrder& o : *it->second.orders) {
        // Orders with nothing open are left out, so no price gets an entry of 0. Orders at one
        // price add up: 3 and 4 open at the same price give 7.
        if (o.open == 0) continue;
        (is_buy(o) ? out.bids : out.asks)[o.price] += o.open;
    }
    return out;
}

std::string kill_note(const DashboardData& d, std::uint64_t asset_id, Clock::time_point now) {
    const std::string symbol = asset_symbol(d, asset_id);
    const auto it = d.my_orders.find(asset_id);
    // A list not yet read and one that failed without earlier orders get the same text, as neither
    // has a count to give.
    if (it == d.my_orders.end() || !it->second.orders) {
        return fmt::format(fmt::runtime(label(L::help_kill_unlisted)), symbol);
    }
    return fmt::format(fmt::runtime(label(L::help_kill_count)), it->second.orders->size(), symbol,
                       format_age(list_age(it->second, now)));
}

}  // namespace zx::tui
