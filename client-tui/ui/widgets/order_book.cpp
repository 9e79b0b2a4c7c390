#include "client-tui/ui/widgets/order_book.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/ui/format.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "client-tui/ui/widgets/asset_list.hpp"
#include "common/int128.hpp"
#include "term/text.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {

std::string depth_bar(std::uint64_t quantity, std::uint64_t scale, std::uint16_t width) {
    static constexpr std::array<std::string_view, 8> partial = {"",  "▏", "▎", "▍",
                                                                "▌", "▋", "▊", "▉"};
    if (width == 0) return {};
    if (scale == 0) scale = 1;
    const u128 eighths = u128{width} * std::min(quantity, scale) * 8 / scale;
    const auto full = static_cast<std::size_t>(eighths / 8);
    const auto rest = static_cast<std::size_t>(eighths % 8);
    std::string bar;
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
    const std::uint64_t s = qty[std::min(n - 1, 4 * n / 5)];
    return s == 0 ? 1 : s;
}

namespace {

// Price, quantity and spacing take 9 + 10 + 2 cells; the bar gets the rest, up to 15.
constexpr std::uint16_t kFixedColumns = 21;
constexpr std::uint16_t kMaxBar = 15;

std::uint64_t best_price(const std::array<BookLevel, 10>& side) {
    for (const BookLevel& l : side) {
        if (l.price != 0) return l.price;
    }
    return 0;
}

term::Line level_line(const BookLevel& l, term::Color side, std::uint64_t scale,
                      std::uint16_t bar_width, const Palette& p) {
    const term::Style dim = term::Style{}.with_mod(term::mod::dim);
    if (l.price == 0 || l.quantity == 0) {
        return term::Line(std::vector<term::Span>{
            {term::pad_left(kDash, 9), dim.with_fg(side)},
            {"  " + term::pad_left(kDash, 8), dim.with_fg(p.muted)},
        });
    }
    return term::Line(std::vector<term::Span>{
        {term::pad_left(format_price(price_value(l.price)), 9), bold_style(side)},
        {fmt::format("  {:>8}", l.quantity), fg_style(side)},
        {"  " + depth_bar(l.quantity, scale, bar_width), dim.with_fg(side)},
    });
}

term::Line middle_line(const BookRecord& book, const Palette& p) {
    const std::uint64_t bid = best_price(book.bids);
    const std::uint64_t ask = best_price(book.asks);
    const auto mid = quote_mid(bid, ask);
    const auto spread = quote_spread(bid, ask);
    return term::Line(std::vector<term::Span>{
        {term::pad_left(mid ? format_price(price_value(*mid)) : std::string(kDash), 9),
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

void draw_order_book(term::Buffer& buf, term::Rect area, const DashboardState& state,
                     bool has_market, std::uint64_t market_id) {
    const Palette p = palette();
    std::string title = fmt::format(" {} ", label(L::lob_title));
    std::optional<BookRecord> book;
    if (has_market) {
        const auto lock = state.read_lock();
        const DashboardData& d = state.data();
        const auto name = d.asset_names.find(market_id);
        const std::string sym =
            name != d.asset_names.end() ? name->second : fmt::format("#{}", market_id);
        title = fmt::format(" {} — {} #{} ", label(L::lob_title), sym, market_id);
        if (const auto it = d.books.find(market_id); it != d.books.end()) book = it->second;
    }

    term::Paragraph para;
    para.block = panel_block(std::move(title));
    if (!book) {
        para.text = {term::Line(""),
                     term::Line(fmt::format("  {}", label(L::waiting_market)), fg_style(p.muted))};
        para.render(area, buf);
        return;
    }

    const term::Rect inner = para.block->inner(area);
    const auto bar_width = static_cast<std::uint16_t>(
        inner.width > kFixedColumns ? std::min<int>(inner.width - kFixedColumns, kMaxBar) : 0);
    const std::uint64_t scale = depth_scale(book->bids, book->asks);

    para.text.reserve(23);
    for (auto it = book->asks.rbegin(); it != book->asks.rend(); ++it)
        para.text.push_back(level_line(*it, p.loss(), scale, bar_width, p));
    para.text.push_back(rule(inner.width, p));
    para.text.push_back(middle_line(*book, p));
    para.text.push_back(rule(inner.width, p));
    for (const BookLevel& l : book->bids)
        para.text.push_back(level_line(l, p.gain(), scale, bar_width, p));
    para.render(area, buf);
}

}  // namespace zx::tui
