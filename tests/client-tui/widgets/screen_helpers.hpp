/*
 * Lets widget tests put data into a DashboardState and read the result back from a painted buffer.
 * The put_ helpers change the state under the write lock and refresh the holding's value where a
 * price changed. The draw_ overloads then hold the read lock while they build a model and paint
 * it. After that, find_text and the cell helpers look at the buffer by column, with column_layout
 * giving the table positions that cell_of and cell_fg expect.
 */
#pragma once
// Finding text and colours on a drawn buffer, and filling a dashboard for widget tests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/frame.hpp"
#include "term/buffer.hpp"

namespace zx::tui::testing {

struct At {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
};

// The cell where `needle` first starts, scanning rows top to bottom.
inline std::optional<At> find_text(const term::Buffer& buf, std::string_view needle) {
    const term::Rect a = buf.area();
    for (std::uint16_t y = a.y; y < a.bottom(); ++y) {
        std::string row;
        std::vector<std::uint16_t> column_of_byte;
        for (std::uint16_t x = a.x; x < a.right(); ++x) {
            const std::string_view sym = buf.at(x, y).sym();
            row.append(sym);
            column_of_byte.insert(column_of_byte.end(), sym.size(), x);
        }
        const std::size_t pos = row.find(needle);
        if (pos != std::string::npos) return At{column_of_byte[pos], y};
    }
    return std::nullopt;
}

inline bool has_text(const term::Buffer& buf, std::string_view needle) {
    return find_text(buf, needle).has_value();
}

// The symbols of `width` cells from (x, y).
inline std::string cell_text(const term::Buffer& buf, std::uint16_t x, std::uint16_t y,
                             std::uint16_t width) {
    std::string out;
    for (std::uint16_t i = 0; i < width; ++i)
        out.append(buf.at(static_cast<std::uint16_t>(x + i), y).sym());
    return out;
}

// The whole buffer, rows joined by line feeds (for failure messages).
inline std::string screen_text(const term::Buffer& buf) {
    std::string out;
    for (const auto& l : buf.lines())
        out += l + "\n";
    return out;
}

// A book record with best prices derived from its levels, as the market thread builds it.
inline BookRecord book_of(std::uint64_t asset, std::vector<BookLevel> bids,
                          std::vector<BookLevel> asks) {
    BookRecord r;
    r.asset_id = asset;
    for (std::size_t i = 0; i < bids.size() && i < r.bids.size(); ++i)
        r.bids[i] = bids[i];
    for (std::size_t i = 0; i < asks.size() && i < r.asks.size(); ++i)
        r.asks[i] = asks[i];
    for (const BookLevel& l : r.bids) {
        if (l.price != 0) {
            r.best_bid = l.price;
            break;
        }
    }
    for (const BookLevel& l : r.asks) {
        if (l.price != 0) {
            r.best_ask = l.price;
            break;
        }
    }
    return r;
}

// Book and valuation change under one lock, so a reader cannot see the new price beside the old
// value. The lock is taken here, so callers come without holding one.
inline void put_book(DashboardState& s, const BookRecord& r) {
    const auto lock = s.write_lock();
    s.data().books[r.asset_id] = r;
    revalue_holding(s.data(), r.asset_id);  // as the aggregator does with a book
}

// Replaces the asset's whole record, so levels set earlier by put_book are gone. A price of 0
// stands for an empty side and leaves the asset without a mid.
inline void put_quote(DashboardState& s, std::uint64_t asset, std::uint64_t bid,
                      std::uint64_t ask) {
    BookRecord r;
    r.asset_id = asset;
    r.best_bid = bid;
    r.best_ask = ask;
    put_book(s, r);
}

inline void put_names(DashboardState& s, std::uint64_t asset, std::string symbol,
                      std::optional<std::string> title = std::nullopt) {
    const auto lock = s.write_lock();
    s.data().asset_names[asset] = std::move(symbol);
    // Without a title an earlier one stays in place; it is not cleared.
    if (title) s.data().asset_titles[asset] = std::move(*title);
}

// Creates the asset's info if there is none and sets just this one field, so a tick size set
// before is kept. The start value of a holding depends on it, hence the new valuation.
inline void put_open(DashboardState& s, std::uint64_t asset, std::uint64_t reference_price) {
    const auto lock = s.write_lock();
    s.data().asset_info[asset].risk.reference_price = reference_price;
    revalue_holding(s.data(), asset);
}

// Where each column of a table drawn in `inner` lies (width 0: hidden).
struct ColumnAt {
    std::uint16_t x = 0;
    std::uint16_t width = 0;
};
// This has to follow the table's own layout, or lookups read the wrong cells. A hidden column
// keeps its entry, so indexes still match, but takes no spacing. Widths 5, 0 and 4 with spacing 1,
// from x 1 without a gutter, give x 1 for the first and 7 for the third.
inline std::vector<ColumnAt> column_layout(const TableView& t, term::Rect inner) {
    const std::vector<std::uint16_t> widths = table_widths(t, inner.width);
    std::vector<ColumnAt> out;
    std::uint16_t x = t.gutter ? static_cast<std::uint16_t>(inner.x + kGutterWidth) : inner.x;
    bool first = true;
    for (const std::uint16_t w : widths) {
        if (w == 0) {
            out.push_back({});
            continue;
        }
        if (!first) x = static_cast<std::uint16_t>(x + t.spacing);
        first = false;
        out.push_back({x, w});
        x = static_cast<std::uint16_t>(x + w);
    }
    return out;
}

// A cell's text without the padding that aligns it; "" for a hidden column.
inline std::string cell_of(const term::Buffer& buf, const std::vector<ColumnAt>& cols,
                           std::size_t c, std::uint16_t y) {
    if (cols.at(c).width == 0) return "";
    std::string text = cell_text(buf, cols[c].x, y, cols[c].width);
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    // A blank cell has been trimmed to an empty string by now, and the search returns npos. The
    // minimum turns that into 0; substr would throw on npos.
    return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

// The colour of a cell's first character that is not blank.
inline term::Color cell_fg(const term::Buffer& buf, const std::vector<ColumnAt>& cols,
                           std::size_t c, std::uint16_t y) {
    for (std::uint16_t x = cols.at(c).x; x < cols[c].x + cols[c].width; ++x) {
        if (buf.at(x, y).sym() != " ") return buf.at(x, y).fg;
    }
    // A blank cell gives the colour of its left edge. A hidden column has x 0, so there this reads
    // the first cell of the row.
    return buf.at(cols[c].x, y).fg;
}

// Each widget as the frame draws it: its model read under the lock, then drawn.
inline std::size_t body_rows(term::Rect area, bool header = true) {
    const std::size_t inner = area.height > 2 ? area.height - 2u : 0u;
    return header && inner > 0 ? inner - 1 : inner;
}
inline std::chrono::steady_clock::time_point test_now() {
    return std::chrono::steady_clock::now();
}
// Shares its name with the widget's function and differs in taking the state. The inner call
// passes a model, which selects the widget's version instead of calling this one again. The lock
// is held until the painting is done.
inline void draw_asset_list(term::Buffer& buf, term::Rect area, const DashboardState& s,
                            const PanelFocus& f, bool compact) {
    const auto lock = s.read_lock();
    draw_asset_list(buf, area, asset_list_model(s.data(), f, compact, body_rows(area), test_now()));
}
inline void draw_arena_list(term::Buffer& buf, term::Rect area, const DashboardState& s,
                            const PanelFocus& f, bool compact) {
    const auto lock = s.read_lock();
    draw_arena_list(buf, area, arena_list_model(s.data(), f, compact, body_rows(area), test_now()));
}
// No row count is passed, so the model's default applies. A test about short panels has to build
// the model itself with its own count.
inline void draw_portfolio(term::Buffer& buf, term::Rect area, const DashboardState& s,
                           const PanelFocus& f) {
    const auto lock = s.read_lock();
    draw_portfolio(buf, area, portfolio_model(s.data(), f, test_now()));
}
inline void draw_participants(term::Buffer& buf, term::Rect area, const DashboardState& s,
                              const PanelFocus& f) {
    const auto lock = s.read_lock();
    draw_participants(buf, area, participants_model(s.data(), f, body_rows(area), test_now()));
}
inline void draw_fill_tape(term::Buffer& buf, term::Rect area, const DashboardState& s,
                           const PanelFocus& f) {
    const auto lock = s.read_lock();
    // The tape has no header row, so its body is one row taller than that of the tables; the event
    // log below is measured the same way.
    draw_fill_tape(buf, area, fill_tape_model(s.data(), f, body_rows(area, false)));
}
inline void draw_event_log(term::Buffer& buf, term::Rect area, const DashboardState& s) {
    const auto lock = s.read_lock();
    draw_event_log(buf, area, event_log_model(s.data(), body_rows(area, false)));
}
inline void draw_asset_info(term::Buffer& buf, term::Rect area, const DashboardState& s,
                            const PanelFocus& f) {
    const auto lock = s.read_lock();
    draw_asset_info(buf, area, asset_info_model(s.data(), f));
}
inline void draw_order_book(term::Buffer& buf, term::Rect area, const DashboardState& s,
                            bool has_market, std::uint64_t market) {
    const auto lock = s.read_lock();
    // Without a market the number in market is ignored and the model gets an empty optional, so 0
    // is not mistaken for an asset.
    draw_order_book(
        buf, area,
        order_book_model(s.data(), has_market ? std::optional(market) : std::nullopt, test_now()));
}
// The chart of the asset screen (its zoom keys work) at its default zoom, drawn at `now`.
inline void draw_price_chart(term::Buffer& buf, term::Rect area, const DashboardState& s,
                             const PanelFocus& f,
                             std::chrono::steady_clock::time_point now = test_now()) {
    const auto lock = s.read_lock();
    draw_price_chart(buf, area, chart_model(s.data(), f, true, kDefaultZoom, area, now));
}

}  // namespace zx::tui::testing
