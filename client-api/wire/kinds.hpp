#pragma once
// A protocol's one list of records, each sent under the kind its layout table names
// (`Layout<T>::kind`). Sizes, the place of a kind, queues, dispatch and fuzz seeds all come from
// the list, so a record added to it is routed, checked and seeded wherever the list is used;
// `visit` does not compile unless its visitor takes every record of the list.
//
//     using Relay = KindList<BookSnapshot, TradePrint>;      // kinds 200 and 202
//     Relay::find(202) == 1;  Relay::find(7) == Relay::count;  Relay::sizes[0] == 496;
//     Relay::visit(1, []<class T>(std::type_identity<T>) { /* T is TradePrint */ });
//     Relay::Each<Queue>  is  std::tuple<Queue<BookSnapshot>, Queue<TradePrint>>

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "client-api/wire/layout.hpp"

namespace zx::api::wire {

template <class T>
concept HasKind = HasLayout<T> && requires {
    Layout<T>::kind;
};

// The kind a record is sent under.
template <HasKind T>
inline constexpr std::uint16_t kind_of = Layout<T>::kind;

template <HasKind... Ts>
struct KindList {
    static constexpr std::size_t count = sizeof...(Ts);

    template <std::size_t I>
    using At = std::tuple_element_t<I, std::tuple<Ts...>>;
    // One W<T> for each record, in list order.
    template <template <class> class W>
    using Each = std::tuple<W<Ts>...>;
    // A value of one of the records, after the alternatives `Extra` (std::monostate: none).
    template <class... Extra>
    using Variant = std::variant<Extra..., Ts...>;

    static constexpr std::array<std::uint16_t, count> kinds{kind_of<Ts>...};
    static constexpr std::array<std::size_t, count> sizes{size_of<Ts>...};

    // The place of T in the list.
    template <class T>
    static constexpr std::size_t index_of = [] {
        constexpr std::array<bool, count> is{std::is_same_v<T, Ts>...};
        std::size_t i = 0;
        while (i < count && !is[i])
            ++i;
        return i;
    }();

    // The place of a kind; `count` for a kind the list does not hold.
    static constexpr std::size_t find(std::uint16_t kind) {
        std::size_t i = 0;
        while (i < count && kinds[i] != kind)
            ++i;
        return i;
    }

    // Calls f(std::type_identity<T>{}) for every record T, in order.
    template <class F>
    static constexpr void for_each(F&& f) {
        (f(std::type_identity<Ts>{}), ...);
    }

    // Calls f(std::type_identity<T>{}) for the record at place `at` and returns true; false,
    // calling nothing, when `at` is not a place of the list.
    template <class F>
    static bool visit(std::size_t at, F&& f) {
        static_assert((std::is_invocable_v<F&, std::type_identity<Ts>> && ...),
                      "a visit of a record list needs a case for every record in it");
        std::size_t i = 0;
        return ((at == i++ && (f(std::type_identity<Ts>{}), true)) || ...);
    }

    static_assert(
        [] {
            for (std::size_t i = 0; i < count; ++i)
                for (std::size_t j = i + 1; j < count; ++j)
                    if (kinds[i] == kinds[j]) return false;
            return true;
        }(),
        "two records of one list share a kind");
};

// The list of a variant's alternatives, for a list kept as the values it decodes to.
template <class V>
struct KindListOf;
template <class... Ts>
struct KindListOf<std::variant<Ts...>> {
    using type = KindList<Ts...>;
};

// A field of R at the place another record's table gives its counterpart `Source`: for a
// record whose bytes begin with, or are, another's layout, so that the offsets are written once.
template <auto Member, auto Source>
constexpr Field<Member> same_as() {
    using Other = typename Field<Source>::Record;
    constexpr auto f = std::get<Field<Source>>(Layout<Other>::fields);
    static_assert(std::is_same_v<typename Field<Member>::Type, typename Field<Source>::Type>,
                  "a shared field keeps its type");
    return Field<Member>{f.offset, f.name};
}

// Every field of Base stands in T's table under its name, at its offset and width, within
// Base's size: T's bytes begin with Base's layout.
template <class T, class Base>
constexpr bool begins_with() {
    bool ok = size_of<Base> <= size_of<T>;
    std::apply(
        [&](const auto&... b) {
            const auto found = [](const auto& want) {
                bool hit = false;
                std::apply(
                    [&](const auto&... f) {
                        ((hit = hit || (f.name == want.name && f.offset == want.offset &&
                                        f.width == want.width)),
                         ...);
                    },
                    Layout<T>::fields);
                return hit;
            };
            ((ok = ok && found(b)), ...);
        },
        Layout<Base>::fields);
    return ok;
}

}  // namespace zx::api::wire
