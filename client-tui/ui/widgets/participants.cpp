#include "client-tui/ui/widgets/participants.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/ui/format.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/money_format.hpp"
#include "client-tui/ui/panel.hpp"
#include "common/int128.hpp"
#include "term/layout.hpp"
#include "term/widgets/paragraph.hpp"
#include "term/widgets/table.hpp"

namespace zx::tui {
namespace {

using term::Length;
using term::Min;

// Values beyond 64 bits show at the edge of the range instead of wrapping.
std::int64_t clamp64(i128 v) {
    constexpr i128 lo = std::numeric_limits<std::int64_t>::min();
    constexpr i128 hi = std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::clamp(v, lo, hi));
}

std::uint64_t arena_mid(const DashboardData& d, std::uint64_t arena_id) {
    const auto arena = std::ranges::find(d.arenas, arena_id, &ArenaRow::arena_id);
    if (arena == d.arenas.end()) return 0;
    const auto book = d.books.find(arena->market_asset_id);
    if (book == d.books.end() || book->second.best_bid == 0 || book->second.best_ask == 0) {
        return 0;
    }
    return static_cast<std::uint64_t>((u128{book->second.best_bid} + book->second.best_ask) / 2);
}

term::Line cell(std::string text, term::Color c) {
    return term::Line(std::move(text), fg_style(c));
}

term::Row participant_row(const ParticipantLabel& who, const ParticipantRow* stats,
                          std::uint64_t mid, const Palette& p) {
    std::vector<term::Line> cells;
    cells.reserve(9);
    cells.push_back(cell(fmt::format("{:>6}", who.user_id), p.muted));
    const bool generator = who.label.find("Generator") != std::string::npos;
    cells.push_back(cell(who.label, generator ? p.info : p.fg));
    if (!stats) {
        cells.push_back(cell(format_money(who.initial_cash, 9), p.muted));
        cells.push_back(cell(format_count(who.initial_inventory, 7), p.muted));
        for (const char* filler : {"         —", "         —", "        —", "        —", "     —"})
            cells.push_back(cell(filler, p.muted));
        return term::Row{std::move(cells)};
    }
    const ParticipantFigures f = participant_figures(*stats, mid);
    // Profit is a direction like any price move, so it follows the language's colours.
    const term::Color pnl = f.pnl > 0 ? p.gain() : f.pnl < 0 ? p.loss() : p.muted;
    cells.push_back(cell(format_money(stats->cash, 9), p.fg));
    cells.push_back(cell(format_count(stats->inventory, 7), p.fg));
    cells.push_back(cell(format_money(f.value, 9), p.fg));
    cells.push_back(cell(format_money(f.pnl, 9), pnl));
    cells.push_back(cell(format_percent(f.ret), pnl));
    cells.push_back(cell(format_percent(f.std), p.warn));
    cells.push_back(cell(fmt::format("{:>5}", stats->fill_count), p.muted));
    return term::Row{std::move(cells)};
}

}  // namespace

double sample_std(const std::deque<double>& xs) {
    const std::size_t n = xs.size();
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

ParticipantFigures participant_figures(const ParticipantRow& row, std::uint64_t mid) {
    // Each figure fits 128 bits; clamping them before the difference keeps that one in too.
    const std::int64_t value = clamp64(i128{row.inventory} * mid + row.cash);
    const std::int64_t v0 =
        clamp64(i128{row.initial_price} * row.initial_inventory + row.initial_cash);
    ParticipantFigures f;
    f.value = value;
    f.pnl = clamp64(i128{value} - v0);
    if (v0 != 0) f.ret = static_cast<double>(value) / static_cast<double>(v0) - 1.0;
    f.std = sample_std(row.returns);
    return f;
}

void draw_participants(term::Buffer& buf, term::Rect area, const DashboardState& state,
                       const PanelFocus& focus) {
    const Palette p = palette();
    std::string title = focus.arena_id ? fmt::format(" {} — Arena #{} ",
                                                     label(L::participants_title), *focus.arena_id)
                                       : fmt::format(" {} ", label(L::participants_title));
    const term::Block block = panel_block(std::move(title));

    term::Table table;
    if (focus.arena_id) {
        const auto lock = state.read_lock();
        const DashboardData& d = state.data();
        const auto labels = d.arena_labels.find(*focus.arena_id);
        if (labels != d.arena_labels.end()) {
            const std::uint64_t mid = arena_mid(d, *focus.arena_id);
            for (const ParticipantLabel& who : labels->second) {
                const auto stats = d.participants.find({*focus.arena_id, who.user_id});
                table.rows.push_back(participant_row(
                    who, stats != d.participants.end() ? &stats->second : nullptr, mid, p));
                if (focus.participant_key == who.user_id) {
                    table.rows.back().style = term::Style{}.with_bg(p.selection);
                }
            }
        }
    }

    if (table.rows.empty()) {
        term::Paragraph para;
        para.block = block;
        para.text = {term::Line(""),
                     term::Line(fmt::format("  {}", label(L::no_participants)), fg_style(p.muted))};
        para.render(area, buf);
        return;
    }

    std::vector<term::Line> header;
    for (const char* h : {"   ID", "ROLE", "      CASH", "     INV", "     VALUE", "       PnL",
                          "     RET", "     STD", " FILLS"})
        header.emplace_back(h);
    table.header = term::Row{std::move(header), fg_style(p.accent)};
    table.widths = {Length(7),  Min(9),    Length(10), Length(8), Length(10),
                    Length(10), Length(9), Length(8),  Length(6)};
    table.block = block;
    table.style = fg_style(p.fg).with_bg(p.bg);
    table.render(area, buf);
}

}  // namespace zx::tui
