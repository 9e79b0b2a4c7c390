/*
 * Turns a snapshot of the dashboard data and a ListQuery into the row ids a list shows, filtered
 * and sorted. The market list takes two steps: market_table copies what its rows need out of the
 * data, then market_rows works from that table alone. Arenas and participants are read straight
 * from the data. The three row functions collect ids that pass the filter and, next to them, one
 * sort key per id; ordered then arranges the ids by those keys. Their total is counted before the
 * filter, so a list can tell how many rows it hides. parse_sort turns a written sort name into the
 * index these functions switch on.
 */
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

// Folds ASCII letters only. Other bytes, including those of multi-byte UTF-8 characters, pass
// through unchanged, so accented letters match only in the same case.
char fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A row's value in the sort column: a number, or a text for the name columns.
struct SortKey {
    // False means the row has no value in this column. Such rows go last in both sort directions,
    // in list order among themselves.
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
std::vector<std::uint64_t> ordered(const std::vector<std::uint64_t>& ids,
                                   const std::vector<SortKey>& keys, bool descending) {
    // A single non-empty text makes the whole column compare as text, so one call must not mix
    // text and number keys.
    const bool texts =
        std::any_of(keys.begin(), keys.end(), [](const SortKey& k) { return !k.text.empty(); });
    std::vector<std::size_t> at(ids.size());
    std::iota(at.begin(), at.end(), 0);
    if (texts) {
        const auto less = [](const std::string& l, const std::string& r) {
            return std::lexicographical_compare(l.begin(), l.end(), r.begin(), r.end(),
                                                [](char p, char q) { return fold(p) < fold(q); });
        };
        std::stable_sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) {
            const SortKey& x = keys[a];
            const SortKey& y = keys[b];
            if (x.present != y.present) return x.present;
            // Descending swaps the operands instead of reversing the result, so equal names keep
            // their list order in both directions.
            return descending ? less(y.text, x.text) : less(x.text, y.text);
        });
    } else {
        // Numbers: a flat array sorts several times faster than keys reached by index, and the
        // position breaks ties as a stable sort would.
        struct Flat {
            double value;
            std::size_t at;
        };
        std::vector<Flat> flat;
        flat.reserve(ids.size());
        std::vector<std::size_t> absent;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i].present) {
                // Negating the value gives a descending sort while ties still go by rising
                // position. Keys 5, absent, 9, 5 sorted descending give positions 2, 0, 3 and then
                // 1, the absent one.
                flat.push_back({descending ? -keys[i].number : keys[i].number, i});
            } else {
                absent.push_back(i);
            }
        }
        std::sort(flat.begin(), flat.end(), [](const Flat& x, const Flat& y) {
            return x.value != y.value ? x.value < y.value : x.at < y.at;
        });
        at.clear();
        for (const Flat& f : flat)
            at.push_back(f.at);
        at.insert(at.end(), absent.begin(), absent.end());
    }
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

// An id-ordered map walked alongside the books: the value for each id in turn without a
// lookup per row (a list of thousands is read in one pass).
template <typename Map>
class Beside {
  public:
    explicit Beside(const Map& m) : it_(m.begin()), end_(m.end()) {}
    // Ids must be asked for in ascending order: the iterator only moves forward, so an id smaller
    // than an earlier one may be missed. The map must stay unchanged while this object is in use.
    const typename Map::mapped_type* at(std::uint64_t id) {
        while (it_ != end_ && it_->first < id)
            ++it_;
        return it_ != end_ && it_->first == id ? &it_->second : nullptr;
    }

  private:
    typename Map::const_iterator it_;
    typename Map::const_iterator end_;
};

SortKey asset_key(const MarketTable::Row& row, AssetSort s) {
    const auto mid = quote_mid(row.bid, row.ask);
    switch (s) {
        case AssetSort::ById:
            return number(static_cast<double>(row.id));
        case AssetSort::Symbol:
            return text(row.symbol ? *row.symbol : fmt::format("#{}", row.id));
        case AssetSort::Ret:
            // Without a mid or with an open price of 0 there is no return to compute, and the row
            // counts as absent. Otherwise a mid of 110 on an open of 100 gives 0.1.
            if (!mid || row.open == 0) return {};
            return number(static_cast<double>(*mid) / static_cast<double>(row.open) - 1.0);
        case AssetSort::Spread: {
            const auto spread = quote_spread(row.bid, row.ask);
            return number(spread ? std::optional(static_cast<double>(*spread)) : std::nullopt);
        }
        case AssetSort::Vol:
            return count(row.volume);
        case AssetSort::Amt:
            return count(row.amount);
        case AssetSort::Trades:
            return count(row.trades);
        case AssetSort::Mid:
            return number(mid ? std::optional(static_cast<double>(*mid)) : std::nullopt);
    }
    return {};
}

// The position of a name is the sort value that parse_sort stores and the row functions cast to
// the enum, so these tables must keep the order of their enums.
constexpr std::array<std::string_view, kAssetSorts> kAssetNames = {
    "", "symbol", "ret", "spread", "vol", "amt", "trades", "mid"};
constexpr std::array<std::string_view, kArenaSorts> kArenaNames = {"", "name", "pnl"};
constexpr std::array<std::string_view, kParticipantSorts> kParticipantNames = {
    "", "pnl", "ret", "value", "std", "fills"};

}  // namespace

// Adds up the profit of the user's own participants in one arena, priced at the mid of the arena's
// market. The result stays empty until one of them has a known figure, which keeps "unknown" apart
// from a real 0: figures of 30 and unknown give 30, two unknowns give nothing.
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

// Searches the rows left after filtering, one by one, so an id hidden by the filter is not listed.
bool ListRows::lists(std::uint64_t id) const {
    return std::find(rows.ids.begin(), rows.ids.end(), id) != rows.ids.end();
}

MarketTable market_table(const DashboardData& d) {
    MarketTable t;
    Beside names(d.asset_names);
    Beside titles(d.asset_titles);
    Beside infos(d.asset_info);
    t.rows.reserve(d.books.size());
    for (const auto& [id, book] : d.books) {
        // Books come in ascending id order, so the first id at the bound ends the walk. The Beside
        // lookups rely on the same order.
        if (id >= kArenaAssetIdMin) break;
        // Arena markets may also have ids below the bound; they are left out here by comparing
        // with each arena's market.
        if (std::any_of(d.arenas.begin(), d.arenas.end(),
                        [&](const ArenaRow& a) { return a.market_asset_id == id; })) {
            continue;
        }
        MarketTable::Row& row = t.rows.emplace_back();
        row.id = id;
        if (const std::string* symbol = names.at(id)) row.symbol = *symbol;
        if (const std::string* title = titles.at(id)) row.title = *title;
        if (const api::AssetSpec* info = infos.at(id)) row.open = info->risk.reference_price;
        row.bid = book.best_bid;
        row.ask = book.best_ask;
        row.volume = book.volume;
        row.amount = book.amount;
        row.trades = book.trades_a + book.trades_b;  // wrapping, as the list shows it
    }
    return t;
}

RowOrder market_rows(const MarketTable& t, const ListQuery& q) {
    RowOrder r;
    r.total = t.rows.size();
    const auto s = static_cast<AssetSort>(q.sort);
    // The table is already in ascending id order, so this case needs neither keys nor a sort.
    // Descending by id still goes through ordered.
    const bool by_id = s == AssetSort::ById && !q.descending;
    std::vector<std::uint64_t> ids;
    std::vector<SortKey> keys;
    ids.reserve(t.rows.size());
    if (!by_id) keys.reserve(t.rows.size());
    for (const MarketTable::Row& row : t.rows) {
        if (!q.filter.empty()) {
            // An asset without a symbol is matched by the label it is sorted under, so "12" finds
            // "#12" and "#312". The title is tried only when this fails.
            const bool hit = row.symbol ? text_matches(*row.symbol, q.filter)
                                        : text_matches(fmt::format("#{}", row.id), q.filter);
            if (!hit && !text_matches(row.title, q.filter)) continue;
        }
        ids.push_back(row.id);
        if (!by_id) keys.push_back(asset_key(row, s));
    }
    r.ids = by_id ? std::move(ids) : ordered(ids, keys, q.descending);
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
                // The key is the row's position among those kept so far: 0, 1, 2 and so on.
                // Ascending thus keeps the list's order and descending reverses it.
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
    r.ids = ordered(ids, keys, q.descending);
    return r;
}

RowOrder participant_rows(const DashboardData& d, std::uint64_t arena_id, const ListQuery& q) {
    RowOrder r;
    // The participant order is the base list, so people without figures yet are still listed.
    const auto& order = participant_order(d, arena_id);
    r.total = order.size();
    const ArenaRow* arena = find_arena(d, arena_id);
    // An arena that is not found, or whose market has no book, leaves the mid empty; the rows are
    // still built.
    const auto mid = arena ? mid_of(d, arena->market_asset_id) : std::nullopt;
    std::vector<std::uint64_t> ids;
    std::vector<SortKey> keys;
    for (const ParticipantLabel& who : order) {
        if (!q.filter.empty() && !text_matches(participant_text(who), q.filter) &&
            !text_matches(fmt::format("{}", who.user_id), q.filter)) {
            continue;
        }
        ids.push_back(who.user_id);
        const auto stats = d.participants.find({arena_id, who.user_id});
        if (stats == d.participants.end()) {
            // Every id needs a key at the same index, even without stats. With sort 0 the row
            // keeps its place in the list; under any other sort it is absent and goes last.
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
                // Zero fills is a real value here, unlike in count, so such a participant ranks
                // above those without stats when descending.
                keys.push_back(number(static_cast<double>(stats->second.fill_count)));
                break;
        }
    }
    r.ids = ordered(ids, keys, q.descending);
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

// Reads a sort name with an optional leading "-" for descending: among the asset names, "-ret"
// gives sort 2, descending. The match is exact and case-sensitive, and an unknown name gives
// nothing instead of a default. The filter of the returned query is left untouched, so a caller
// that has one must carry it over.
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
