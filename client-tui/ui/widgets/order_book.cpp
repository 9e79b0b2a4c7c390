/*
 * Draws one market's order book as a ladder: asks with the best at the bottom, a line with mid
 * price and spread, then bids with the best at the top. order_book_model gathers the book, its
 * staleness and the user's resting quantities. draw_order_book settles the bar scale, the number
 * of levels and the column widths before it builds a line, because the lines only align and
 * compare when they share them. Without a book the panel shows a waiting message instead.
 */
#include "client-tui/ui/widgets/order_book.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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
#include "term/widgets/paragraph.hpp"

namespace zx::tui {

std::string depth_bar(std::uint64_t quantity, std::uint64_t scale, std::uint16_t width) {
    static constexpr std::array<std::string_view, 8> partial = {"",  "▏", "▎", "▍",
                                                                "▌", "▋", "▊", "▉"};
    if (width == 0) return {};
    if (scale == 0) scale = 1;
    // Works in eighths of a cell, rounded down, and in 128 bits because the product can exceed 64.
    // Capping the quantity at the scale keeps the bar within its width. Width 15, quantity 50 and
    // scale 200 give 30 eighths: 3 full blocks and a rest of 6, drawn as the six-eighths block.
    const u128 eighths = u128{width} * std::min(quantity, scale) * 8 / scale;
    const auto full = static_cast<std::size_t>(eighths / 8);
    const auto rest = static_cast<std::size_t>(eighths % 8);
    std::string bar;
    // Each block character takes three bytes in UTF-8.
    bar.reserve((full + 1) * 3);
    for (std::size_t i = 0; i < full; ++i)
        bar += "█";
    if (rest != 0 && full < width) bar += partial[rest];
    return bar;
}

std::uint64_t depth_scale(std::span<const BookLevel> bids, std::span<const BookLevel> asks) {
    std::vector<std::uint64_t> qty;
    qty.reserve(bids.size() + asks.size());
    for (const auto side : {bids, asks}) {
        for (const BookLevel& l : side) {
            if (l.price != 0) qty.push_back(l.quantity);
        }
    }
    if (qty.empty()) return 1;
    std::sort(qty.begin(), qty.end());
    const std::size_t n = qty.size();
    // Takes a high quantity rather than the highest, so a few huge orders do not flatten the other
    // bars. With 20 levels this is index 16: the three above it may be larger and then just fill
    // their bars. With 5 levels or fewer it is the largest.
    const std::uint64_t s = qty[std::min(n - 1, 4 * n / 5)];
    return s == 0 ? 1 : s;
}

namespace {

// Price and quantity take at least 9 and 8 cells, with two spaces before the quantity and
// before the bar; the bar gets the rest, up to 15.
constexpr std::size_t kPriceWidth = 9;
constexpr std::size_t kQuantityWidth = 8;
constexpr std::uint16_t kMaxBar = 15;
// Ten asks, a rule, the middle line, a rule and ten bids.
constexpr std::size_t kFullHeight = 23;

// Returns the first non-zero price, which is the best as index 0 is the level drawn next to the
// middle line; 0 when the side is empty.
std::uint64_t best_price(const std::array<BookLevel, 10>& side) {
    for (const BookLevel& l : side) {
        if (l.price != 0) return l.price;
    }
    return 0;
}

bool priced(const BookLevel& l) {
    return l.price != 0 && l.quantity != 0;
}

// The columns of one drawing: wide enough for every price and quantity shown, so a
// value is never cut; the bar takes what is left.
struct Widths {
    std::size_t price = kPriceWidth;
    std::size_t quantity = kQuantityWidth;
    std::size_t mark = 0;  // " ◆12": the user's own quantity, 0 when no shown level has one
    std::uint16_t bar = 0;
};

constexpr std::string_view kMark = "◆";

// The user's quantity at a level, 0 for none.
u128 own_at(const std::map<std::uint64_t, u128>& mine, const BookLevel& l) {
    // An empty slot gets no mark, whatever the map holds at its price.
    if (!priced(l)) return 0;
    const auto it = mine.find(l.price);
    return it == mine.end() ? 0 : it->second;
}

Widths widths_of(const BookRecord& book, const RestingLevels& mine, std::size_t levels,
                 std::uint16_t inner_width) {
    Widths w;
    std::size_t widest_price = 0;
    std::size_t widest_quantity = 0;
    // Measures all ten levels of both sides, so the price and quantity columns do not depend on
    // how many levels the panel has room for. The marks below are measured on the shown levels
    // only.
    for (const auto* side : {&book.bids, &book.asks}) {
        for (const BookLevel& l : *side) {
            if (!priced(l)) continue;
            widest_price = std::max(widest_price, format_price(price_value(l.price)).size());
            widest_quantity = std::max(widest_quantity, fmt::formatted_size("{}", l.quantity));
        }
    }
    w.price = std::max(w.price, widest_price);
    w.quantity = std::max(w.quantity, widest_quantity);
    for (std::size_t i = 0; i < levels; ++i) {
        for (const auto& [level, own] :
             {std::pair{book.bids[i], &mine.bids}, std::pair{book.asks[i], &mine.asks}}) {
            if (const u128 q = own_at(*own, level); q != 0) {
                // The 2 covers the space and the diamond, one cell each.
                w.mark = std::max(w.mark, 2 + fmt::formatted_size("{}", q));
            }
        }
    }
    // A mark that would not fit takes the padding of the quantity, then of the price.
    for (std::size_t* col : {&w.quantity, &w.price}) {
        // Computed anew for each column, so the price gives way only for what the quantity could
        // not free. With 20 cells, columns of 9 and 8 and a mark of 4, the need is 23; if the
        // widest quantity has 3 digits, that column drops from 8 to 5 and the price stays at 9.
        const std::size_t need = w.price + 2 + w.quantity + w.mark;
        const std::size_t values = col == &w.quantity ? widest_quantity : widest_price;
        if (w.mark == 0 || need <= inner_width) break;
        *col -= std::min(need - inner_width, *col - std::max<std::size_t>(values, 1));
    }
    // The bar has the lowest claim: 38 cells without marks leave 17, capped at 15, and a row with
    // nothing left gets a width of 0, for which depth_bar returns an empty string.
    const std::size_t fixed = w.price + 2 + w.quantity + w.mark + 2;
    w.bar = static_cast<std::uint16_t>(
        inner_width > fixed ? std::min<std::size_t>(inner_width - fixed, kMaxBar) : 0);
    return w;
}

term::Line level_line(const BookLevel& l, u128 own, term::Color side, std::uint64_t scale,
                      const Widths& w, const Palette& p) {
    const term::Style dim = term::Style{}.with_mod(term::mod::dim);
    if (!priced(l)) {
        return term::Line(std::vector<term::Span>{
            {term::pad_left(kDash, w.price), dim.with_fg(side)},
            {"  " + term::pad_left(kDash, w.quantity), dim.with_fg(p.muted)},
        });
    }
    // A level without an own order gets an empty mark, padded below to the common width so that
    // its bar starts in the same cell as the others.
    std::string mark = own != 0 ? fmt::format(" {}{}", kMark, own) : std::string();
    return term::Line(std::vector<term::Span>{
        {term::pad_left(format_price(price_value(l.price)), w.price), bold_style(side)},
        {"  " + term::pad_left(fmt::format("{}", l.quantity), w.quantity), fg_style(side)},
        {term::pad_right(mark, w.mark), bold_style(p.info)},
        {"  " + depth_bar(l.quantity, scale, w.bar), dim.with_fg(side)},
    });
}

term::Line middle_line(const BookRecord& book, const Widths& w, const Palette& p) {
    const std::uint64_t bid = best_price(book.bids);
    const std::uint64_t ask = best_price(book.asks);
    // Either value may be absent, and a dash then takes its place. The mid price is padded to the
    // price column to stand in line with the levels.
    const auto mid = quote_mid(bid, ask);
    const auto spread = quote_spread(bid, ask);
    return term::Line(std::vector<term::Span>{
        {term::pad_left(mid ? format_price(price_value(*mid)) : std::string(kDash), w.price),
         bold_style(p.info)},
        {"  MID  SPR ", fg_style(p.muted)},
        {spread ? format_price(price_value(*spread)) : std::string(kDash), fg_style(p.alt)},
    });
}

term::Line rule(std::uint16_t width, const Palette& p) {
    std::string s;
    s.reserve(std::size_t{width} * 3);
    for (std::uint16_t i = 0; i < width; ++i)
        s += "─";
    return term::Line(std::move(s), fg_style(p.muted));
}

}  // namespace

OrderBookModel order_book_model(const DashboardData& d, std::optional<std::uint64_t> market_id,
                                std::chrono::steady_clock::time_point now) {
    OrderBookModel m;
    m.market_id = market_id;
    if (!market_id) return m;
    m.symbol = asset_symbol(d, *market_id);
    // With no book stored the symbol is still set, so the title names the market while the panel
    // waits.
    if (const auto it = d.books.find(*market_id); it != d.books.end()) m.book = it->second;
    m.stale = market_stale_for(d, now);
    m.mine = resting_levels(d, *market_id);
    return m;
}

void draw_order_book(term::Buffer& buf, term::Rect area, const OrderBookModel& m) {
    const Palette p = m.stale ? stale_palette(palette()) : palette();
    std::string title =
        m.market_id ? fmt::format(" {} — {} #{} ", label(L::lob_title), m.symbol, *m.market_id)
                    : fmt::format(" {} ", label(L::lob_title));
    const term::Block block = panel_block(stale_title(std::move(title), m.stale));
    if (!m.book) {
        draw_message_panel(buf, area, block, label(L::waiting_market));
        return;
    }
    const BookRecord& book = *m.book;
    const term::Rect inner = block.inner(area);
    // Taken from the whole book, so a bar keeps its scale when the panel's height changes.
    const std::uint64_t scale = depth_scale(book.bids, book.asks);
    // A panel too short for all ten levels shows the best ones around the middle line.
    const std::size_t levels =
        inner.height >= kFullHeight ? 10 : (inner.height >= 3 ? (inner.height - 3) / 2 : 0);
    const Widths w = widths_of(book, m.mine, levels, inner.width);

    term::Paragraph para;
    para.block = block;
    // An inner height of 13 gives 5 levels a side and fills every line; 12 gives 4 and leaves one
    // spare. Below 3 there are no levels or rules, just the middle line.
    para.text.reserve(2 * levels + 3);
    if (inner.height >= 3) {
        // Counts down so that the best ask is added last, right above the rule. Testing before the
        // decrement keeps the unsigned index in range, also when levels is 0.
        for (std::size_t i = levels; i-- > 0;)
            para.text.push_back(
                level_line(book.asks[i], own_at(m.mine.asks, book.asks[i]), p.loss(), scale, w, p));
        para.text.push_back(rule(inner.width, p));
    }
    para.text.push_back(middle_line(book, w, p));
    if (inner.height >= 3) {
        para.text.push_back(rule(inner.width, p));
        for (std::size_t i = 0; i < levels; ++i)
            para.text.push_back(
                level_line(book.bids[i], own_at(m.mine.bids, book.bids[i]), p.gain(), scale, w, p));
    }
    para.render(area, buf);
}

}  // namespace zx::tui
