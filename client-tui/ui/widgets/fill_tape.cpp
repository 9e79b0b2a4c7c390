/*
 * Turns the dashboard's stored fills, or its public trades when no fill matches, into a tape of
 * one-line rows and paints them as a panel. fill_tape_model picks and filters the rows and
 * resolves symbol, side and source; tape_table formats them into coloured cells; draw_fill_tape
 * adds the title and the text for an empty tape. The last two work from the model, the palette and
 * the labels, so the choice of data ends with the first step.
 */
#include "client-tui/ui/widgets/fill_tape.hpp"

#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/ui/format.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "term/text.hpp"

namespace zx::tui {
namespace {

constexpr std::uint64_t kTapeZoneOffsetSeconds = 8 * 3600;

using term::ColumnSpec;
constexpr auto R = term::Alignment::Right;

// Positions in kColumns, as the hide orders name them. tape_table builds its cells in the same
// sequence, so a column that moves has to move in all three places.
enum Col : std::uint8_t { Time, Sym, Side, Qty, At, Price, Source };
// A line reads "07:30:00 ACME B       12 @     101.5 MKR". A name longer than its room (an
// arena's, say) gives way with an ellipsis, down to four columns.
constexpr ColumnSpec kColumns[] = {
    {"", 8}, {"", 4, 4}, {"", 1}, {"", 8, 0, R}, {"", 1}, {"", 9, 0, R}, {"", 3},
};
// Every line keeps what was traded, how much, at what price and which way.
constexpr std::uint8_t kHideOrder[] = {At, Source, Time};
// On one asset's tape every line has the same symbol.
constexpr std::uint8_t kFocusedHideOrder[] = {Sym, At, Source, Time};

bool matches(const PanelFocus& focus, std::uint64_t asset_id) {
    return !focus.asset_id || *focus.asset_id == asset_id;
}

}  // namespace

std::string tape_symbol(const DashboardData& data, std::uint64_t asset_id) {
    const auto it = data.asset_names.find(asset_id);
    if (it == data.asset_names.end()) return fmt::format("#{}", asset_id);
    return it->second;
}

std::string tape_time_of_day(std::uint64_t ts_ns) {
    // Whole seconds first, rounding down, then the zone shift. A time of 86399 s becomes 115199 s,
    // and its 31 hours modulo 24 give 07:59:59.
    const std::uint64_t s = ts_ns / 1000000000 + kTapeZoneOffsetSeconds;
    return fmt::format("{:02}:{:02}:{:02}", (s / 3600) % 24, (s / 60) % 60, s % 60);
}

FillTapeModel fill_tape_model(const DashboardData& d, const PanelFocus& focus, std::size_t room) {
    FillTapeModel m;
    m.focused = focus.asset_id.has_value();
    // The filter runs before a row counts against the room, so entries of other assets take no
    // lines from the focused one.
    for (auto it = d.fills.rbegin(); it != d.fills.rend() && m.rows.size() < room; ++it) {
        if (!matches(focus, it->asset_id)) continue;
        m.rows.push_back({it->ts_ns, tape_symbol(d, it->asset_id), it->side == 0, it->quantity,
                          it->price, it->liquidity == 1 ? TapeSource::Maker : TapeSource::Taker});
    }
    // One matching fill keeps the trades out. Under a focus, fills on other assets do not count,
    // so that asset's trades can still show. A room of 0 leaves the model empty.
    if (!m.rows.empty()) return m;
    for (auto it = d.trades.rbegin(); it != d.trades.rend() && m.rows.size() < room; ++it) {
        if (!matches(focus, it->asset_id)) continue;
        m.rows.push_back({it->ts_ns, tape_symbol(d, it->asset_id), it->side == 0, it->quantity,
                          it->price, TapeSource::Trade});
    }
    return m;
}

TableView tape_table(const FillTapeModel& m) {
    const Palette p = palette();
    TableView t;
    t.columns = kColumns;
    // The two arrays differ in length, so one arm is made a span to give both a common type that
    // keeps the size.
    t.hide_order = m.focused ? std::span<const std::uint8_t>(kFocusedHideOrder) : kHideOrder;
    t.header = false;
    for (const TapeRow& r : m.rows) {
        TableCell source;
        switch (r.source) {
            case TapeSource::Maker:
                source = {"MKR", fg_style(p.green)};
                break;
            case TapeSource::Taker:
                source = {"TKR", fg_style(p.warn)};
                break;
            case TapeSource::Trade:
                source = {"TRD", fg_style(p.info)};
                break;
        }
        TableRow row;
        row.cells = {
            {tape_time_of_day(r.ts_ns), fg_style(p.muted)},
            {r.symbol, fg_style(p.info)},
            {r.buy ? "B" : "S", bold_style(r.buy ? p.gain() : p.loss())},
            {fmt::format("{}", r.quantity), fg_style(p.muted)},
            {"@", fg_style(p.muted)},
            {format_price(price_value(r.price)), fg_style(p.fg)},
            std::move(source),
        };
        t.rows.push_back(std::move(row));
    }
    return t;
}

void draw_fill_tape(term::Buffer& buf, term::Rect area, const FillTapeModel& m) {
    const term::Block block = panel_block(
        observer_title(fmt::format(" {} ", label(L::fill_tape_title)), m.observer_lost));
    std::optional<std::string_view> empty;
    if (m.rows.empty()) empty = label(L::no_fills);
    draw_table_panel(buf, area, block, tape_table(m), empty);
}

}  // namespace zx::tui
