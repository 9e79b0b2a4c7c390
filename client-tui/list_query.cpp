#include "client-tui/list_query.hpp"

#include <algorithm>
#include <array>
#include <numeric>

#include <fmt/format.h>

#include "client-tui/data/lookups.hpp"
#include "client-tui/data/quote.hpp"
#include "client-tui/ui/widgets/participants.hpp"

namespace zx::tui {
namespace {

char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A row's value in the sort column: a number, or a text for the name columns.
struct SortKey {
    bool present = false;
    double number = 0.0;
    std::string text;
};

SortKey number(std::optional<double> v) {
    return v ? SortKey{true, *v, {}} : SortKey{};
}
SortKey count(std::uint64_t v) {  // 0 shows as "—"
    return number(v != 0 ? std::optional(static_cast<double>(v)) : std::nullopt);
}
SortKey text(std::string v) {
    return SortKey{true, 0.0, std::move(v)};
}

// Orders `ids` (in the list's own order) by their keys; see RowOrder.
std::vector<std::uint64_t> ordered(std::vector<std::uint64_t> ids, std::vector<SortKey> keys,
                                   bool descending) {
    std::vector<std::size_t> at(ids.size());
    std::iota(at.begin(), at.end(), 0);
    std::stable_sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) {
        const SortKey& x = keys[a];
        const SortKey& y = keys[b];
        if (x.present != y.present) return x.present;
        if (!x.present) return false;
        if (!x.text.empty() || !y.text.empty()) {
            const auto less = [](const std::string& l, const std::string& r) {
                return std::lexicographical_compare(
                    l.begin(), l.end(), r.begin(), r.end(),
                    [](char p, char q) { return fold(p) < fold(q); });
            };
            return descending ? less(y.text, x.text) : less(x.text, y.text);
        }
        return descending ? y.number < x.number : x.number < y.number;
    });
    std::vector<std::uint64_t> out;
    out.reserve(ids.size());
    for (const std::size_t i : at)
        out.push_back(ids[i]);
    return out;
}

std::optional<std::uint64_t> mid_of(const DashboardData& d, std::uint64_t asset) {
    const auto book = d.books.find(asset);
    if (book == d.books.end()) return std::nullopt;
    return quote_mid(book->second.best_bid, book->second.best_ask);
}

SortKey asset_key(const DashboardData& d, std::uint64_t id, AssetSort s) {
    const BookRecord& book = d.books.at(id);
    const auto mid = quote_mid(book.best_bid, book.best_ask);
    switch (s) {
        case AssetSort::ById:
            return number(static_cast<double>(id));
        case AssetSort::Symbol:
            return text(asset_symbol(d, id));
        case AssetSort::Ret: {
            const auto info = d.asset_info.find(id);
            const std::uint64_t open =
                info != d.asset_info.end() ? info->second.risk.reference_price : 0;
            if (!mid || open == 0) return {};
            return number(static_cast<double>(*mid) / static_cast<double>(open) - 1.0);
        }
        case AssetSort::Spread: {
            const auto spread = quote_spread(book.best_bid, book.best_ask);
            return number(spread ? std::optional(static_cast<double>(*spread)) : std::nullopt);
        }
        case AssetSort::Vol:
            return count(book.volume);
        case AssetSort::Amt:
            return count(book.amount);
        case AssetSort::Trades:
            return count(book.trades_a + book.trades_b);
        case AssetSort::Mid:
            return number(mid ? std::optional(static_cast<double>(*mid)) : std::nullopt);
    }
    return {};
}

constexpr std::array<std::string_view, kAssetSorts> kAssetNames = {
    "", "symbol", "ret", "spread", "vol", "amt", "trades", "mid"};
constexpr std::array<std::string_view, kArenaSorts> kArenaNames = {"", "name", "pnl"};
constexpr std::array<std::string_view, kParticipantSorts> kParticipantNames = {
    "", "pnl", "ret", "value", "std", "fills"};

}  // namespace

std::optional<std::int64_t> own_arena_pnl(const DashboardData& d, const ArenaRow& a) {
    const auto mid = mid_of(d, a.market_asset_id);
    std::optional<std::int64_t> sum;
    for (const ParticipantLabel& who : participant_order(d, a.arena_id)) {
        if (!who.me) continue;
        const auto stats = d.participants.find({a.arena_id, who.user_id});
        if (stats == d.participants.end()) continue;
        if (const auto pnl = participant_figures(stats->second, mid).pnl) {
            sum = sum.value_or(0) + *pnl;
        }
    }
    return sum;
}

bool text_matches(std::string_view text, std::string_view needle) {
    if (needle.empty()) return true;
    const auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(),
                                [](char a, char b) { return fold(a) == fold(b); });
    return it != text.end();
}

bool ListRows::lists(std::uint64_t id) const {
    return std::find(rows.ids.begin(), rows.ids.end(), id) != rows.ids.end();
}

RowOrder market_rows(const DashboardData& d, const ListQuery& q) {
    RowOrder r;
    std::vector<std::uint64_t> all = market_list_order(d);
    r.total = all.size();
    std::vector<std::uint64_t> ids;
    ids.reserve(all.size());
    for (const std::uint64_t id : all) {
        if (!q.filter.empty()) {
            const auto title = d.asset_titles.find(id);
            if (!text_matches(asset_symbol(d, id), q.filter) &&
                (title == d.asset_titles.end() || !text_matches(title->second, q.filter))) {
                continue;
            }
        }
        ids.push_back(id);
    }
    const auto s = static_cast<AssetSort>(q.sort);
    if (s == AssetSort::ById && !q.descending) {
        r.ids = std::move(ids);
        return r;
    }
    std::vector<SortKey> keys;
    keys.reserve(ids.size());
    for (const std::uint64_t id : ids)
        keys.push_back(asset_key(d, id, s));
    r.ids = ordered(std::move(ids), std::move(keys), q.descending);
    return r;
}

RowOrder arena_rows(const DashboardData& d, const ListQuery& q) {
    RowOrder r;
    r.total = d.arenas.size();
    std::vector<std::uint64_t> ids;
    std::vector<SortKey> keys;
    for (const ArenaRow& a : d.arenas) {
        const std::string name = arena_display_name(d, a);
        if (!q.filter.empty() && !text_matches(name, q.filter) &&
            !text_matches(asset_symbol(d, a.market_asset_id), q.filter)) {
            continue;
        }
        ids.push_back(a.arena_id);
        switch (static_cast<ArenaSort>(q.sort)) {
            case ArenaSort::Listed:
                keys.push_back(number(static_cast<double>(keys.size())));
                break;
            case ArenaSort::Name:
                keys.push_back(text(name));
                break;
            case ArenaSort::Pnl: {
                const auto pnl = own_arena_pnl(d, a);
                keys.push_back(
                    number(pnl ? std::optional(static_cast<double>(*pnl)) : std::nullopt));
                break;
            }
        }
    }
    r.ids = ordered(std::move(ids), std::move(keys), q.descending);
    return r;
}

RowOrder participant_rows(const DashboardData& d, std::uint64_t arena_id, const ListQuery& q) {
    RowOrder r;
    const auto& order = participant_order(d, arena_id);
    r.total = order.size();
    const ArenaRow* arena = find_arena(d, arena_id);
    const auto mid = arena ? mid_of(d, arena->market_asset_id) : std::nullopt;
    std::vector<std::uint64_t> ids;
    std::vector<SortKey> keys;
    for (const ParticipantLabel& who : order) {
        if (!q.filter.empty() && !text_matches(who.label, q.filter) &&
            !text_matches(fmt::format("{}", who.user_id), q.filter)) {
            continue;
        }
        ids.push_back(who.user_id);
        const auto stats = d.participants.find({arena_id, who.user_id});
        if (stats == d.participants.end()) {
            keys.push_back(q.sort == 0 ? number(static_cast<double>(keys.size())) : SortKey{});
            continue;
        }
        const ParticipantFigures f = participant_figures(stats->second, mid);
        const auto as_double = [](std::optional<std::int64_t> v) {
            return v ? std::optional(static_cast<double>(*v)) : std::nullopt;
        };
        switch (static_cast<ParticipantSort>(q.sort)) {
            case ParticipantSort::Listed:
                keys.push_back(number(static_cast<double>(keys.size())));
                break;
            case ParticipantSort::Pnl:
                keys.push_back(number(as_double(f.pnl)));
                break;
            case ParticipantSort::Ret:
                keys.push_back(number(f.ret));
                break;
            case ParticipantSort::Value:
                keys.push_back(number(as_double(f.value)));
                break;
            case ParticipantSort::Std:
                keys.push_back(number(f.std));
                break;
            case ParticipantSort::Fills:
                keys.push_back(number(static_cast<double>(stats->second.fill_count)));
                break;
        }
    }
    r.ids = ordered(std::move(ids), std::move(keys), q.descending);
    return r;
}

std::span<const std::string_view> asset_sort_names() {
    return kAssetNames;
}
std::span<const std::string_view> arena_sort_names() {
    return kArenaNames;
}
std::span<const std::string_view> participant_sort_names() {
    return kParticipantNames;
}

std::optional<ListQuery> parse_sort(std::string_view t, std::span<const std::string_view> names) {
    ListQuery q;
    if (t.starts_with('-')) {
        q.descending = true;
        t.remove_prefix(1);
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == t) {
            q.sort = static_cast<std::uint8_t>(i);
            return q;
        }
    }
    return std::nullopt;
}

}  // namespace zx::tui
