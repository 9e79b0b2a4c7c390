#pragma once
// Finding text and colours on a drawn buffer, and filling a dashboard for widget tests.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client-tui/data/dashboard_state.hpp"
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

inline void put_book(DashboardState& s, const BookRecord& r) {
    const auto lock = s.write_lock();
    s.data().books[r.asset_id] = r;
}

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
    if (title) s.data().asset_titles[asset] = std::move(*title);
}

inline void put_open(DashboardState& s, std::uint64_t asset, std::uint64_t reference_price) {
    const auto lock = s.write_lock();
    s.data().asset_info[asset].risk.reference_price = reference_price;
}

}  // namespace zx::tui::testing
