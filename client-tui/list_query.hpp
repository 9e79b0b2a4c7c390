#pragma once
// How the user has narrowed and ordered a list: the text typed after "/", the column "s" chose
// and its direction. The rows that leaves are worked out once per change of the data or of the
// query (`ListRows`), never per frame: with thousands of assets a frame only reads them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/ui/theme.hpp"

namespace zx::tui {

// The orders each list offers besides its own (by id, or the arena service's): 0 is that one.
enum class AssetSort : std::uint8_t { ById, Symbol, Ret, Spread, Vol, Amt, Trades, Mid };
enum class ArenaSort : std::uint8_t { Listed, Name, Pnl };
enum class ParticipantSort : std::uint8_t { Listed, Pnl, Ret, Value, Std, Fills };

inline constexpr std::uint8_t kAssetSorts = 8;
inline constexpr std::uint8_t kArenaSorts = 3;
inline constexpr std::uint8_t kParticipantSorts = 6;

struct ListQuery {
    std::string filter;
    bool editing = false;  // the filter line has the keyboard
    std::uint8_t sort = 0;
    bool descending = false;

    // The list differs from its own order: its rows must be worked out.
    bool active() const { return !filter.empty() || sort != 0 || descending; }
    bool operator==(const ListQuery&) const = default;
};

// Whether `text` holds `needle`, ignoring the case of Latin letters; other characters (CJK
// among them) match byte for byte.
bool text_matches(std::string_view text, std::string_view needle);

// The rows each list shows under a query, in the order shown, and how many there are without
// the filter. Rows without a value for the sort column ("—") come last in either direction;
// equal values keep the list's own order.
struct RowOrder {
    std::vector<std::uint64_t> ids;
    std::size_t total = 0;
};
// The market list with what its filter and sorts read, copied out in one pass over the books
// once per change of the data: a query that changes without the data reads only this.
struct MarketTable {
    struct Row {
        std::uint64_t id = 0;
        std::optional<std::string> symbol;
        std::string title;
        std::uint64_t bid = 0;
        std::uint64_t ask = 0;
        std::uint64_t open = 0;
        std::uint64_t volume = 0;
        std::uint64_t amount = 0;
        std::uint64_t trades = 0;
    };
    std::vector<Row> rows;
    std::optional<std::uint64_t> generation;  // the data's change counter it was read at
};
MarketTable market_table(const DashboardData& d);
RowOrder market_rows(const MarketTable& t, const ListQuery& q);
inline RowOrder market_rows(const DashboardData& d, const ListQuery& q) {
    return market_rows(market_table(d), q);
}
RowOrder arena_rows(const DashboardData& d, const ListQuery& q);
RowOrder participant_rows(const DashboardData& d, std::uint64_t arena_id, const ListQuery& q);

// The user's own profit in an arena: the sum over their credentials that have figures.
std::optional<std::int64_t> own_arena_pnl(const DashboardData& d, const ArenaRow& a);

// A list's query and the rows it left, with what they were worked out from.
struct ListRows {
    ListQuery query;
    RowOrder rows;
    // What `rows` came from: the data's change counter, the query, the arena (participants).
    std::optional<std::uint64_t> generation;
    ListQuery used;
    std::uint64_t scope = 0;
    Language language = Language::English;

    // The ids shown in order; null while the query is not active (the list's own order).
    const std::vector<std::uint64_t>* shown() const { return query.active() ? &rows.ids : nullptr; }
    // Whether an id is a row while the query is active.
    bool lists(std::uint64_t id) const;
};

// Parses a starting sort as a config file names it ("ret", "-ret" for descending; "" for the
// list's own order); none for a name the list does not sort by.
std::optional<ListQuery> parse_sort(std::string_view text, std::span<const std::string_view> names);
// The names `parse_sort` takes for each list, in enum order (the first is the own order).
std::span<const std::string_view> asset_sort_names();
std::span<const std::string_view> arena_sort_names();
std::span<const std::string_view> participant_sort_names();

}  // namespace zx::tui
