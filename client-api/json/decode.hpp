#pragma once
// Typed reading of JSON documents into records: range-checked integers, strict or lenient
// records, and the tagged shapes of enums. Errors name the place where they happened.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "client-api/json/value.hpp"
#include "common/error.hpp"

namespace zx::json {

struct DecodeError {
    std::string what;
    std::string path;  // "payload.runtime.books[1].book_id", empty at the top

    // "what at path", or just "what" at the top.
    std::string to_string() const;
    // Prefixes a member name or an "[index]" to the path as the error leaves a container.
    DecodeError within(std::string_view step) &&;
};

template <class T>
using Decoded = std::expected<T, DecodeError>;

inline std::unexpected<DecodeError> decode_fail(std::string what) {
    return std::unexpected(DecodeError{std::move(what), {}});
}

// A short description of a value for messages: "integer `300`", "string \"x\"", "map", ...
std::string describe(const Value& v);
DecodeError invalid_type(const Value& v, std::string_view expected);
DecodeError invalid_value(const Value& v, std::string_view expected);
DecodeError unknown_variant(std::string_view got, std::span<const std::string_view> expected);

Decoded<std::uint8_t> as_u8(const Value& v);
Decoded<std::uint16_t> as_u16(const Value& v);
Decoded<std::uint32_t> as_u32(const Value& v);
Decoded<std::uint64_t> as_u64(const Value& v);
Decoded<std::uint64_t> as_nonzero_u64(const Value& v);
Decoded<std::int64_t> as_i64(const Value& v);
Decoded<U128> as_u128(const Value& v);
Decoded<bool> as_bool(const Value& v);
Decoded<std::string> as_string(const Value& v);
// Any value, kept as it is.
Decoded<Value> as_value(const Value& v);
// An array of exactly 16 integers 0..255.
Decoded<std::array<std::uint8_t, 16>> as_bytes16(const Value& v);

template <class F>
using decoded_type = typename std::invoke_result_t<F, const Value&>::value_type;

// Reads an array element by element with `conv`.
template <class F>
constexpr auto array_of(F conv) {
    return [conv](const Value& v) -> Decoded<std::vector<decoded_type<F>>> {
        const auto* arr = v.if_array();
        if (arr == nullptr) return std::unexpected(invalid_type(v, "a sequence"));
        std::vector<decoded_type<F>> out;
        out.reserve(arr->size());
        for (std::size_t i = 0; i < arr->size(); ++i) {
            auto item = conv((*arr)[i]);
            if (!item)
                return std::unexpected(std::move(item).error().within(fmt::format("[{}]", i)));
            out.push_back(std::move(*item));
        }
        return out;
    };
}

enum class UnknownMembers { Reject, Ignore };

// Reads the members of one record. The first error sticks: later reads return empty values
// and `finish` hands the error on, so a decoder reads straight through its members.
class Fields {
  public:
    // `names` must outlive the reader. With `accept_sequence`, an array of the values in
    // declaration order is read as well.
    Fields(const Value& v, std::string_view type_name, std::span<const std::string_view> names,
           UnknownMembers unknown, bool accept_sequence = false);

    template <class F>
    decoded_type<F> req(std::string_view name, F&& conv) {
        const Value* v = slot(name);
        if (error_) return {};
        if (v == nullptr) {
            error_ = DecodeError{"missing field `" + std::string(name) + "`", {}};
            return {};
        }
        return take(name, conv(*v));
    }

    // Missing or null is empty.
    template <class F>
    std::optional<decoded_type<F>> opt(std::string_view name, F&& conv) {
        const Value* v = slot(name);
        if (error_ || v == nullptr || v->is_null()) return std::nullopt;
        return take(name, conv(*v));
    }

    // Missing is `fallback`; a present member must be valid.
    template <class F>
    decoded_type<F> or_default(std::string_view name, F&& conv, decoded_type<F> fallback) {
        const Value* v = slot(name);
        if (error_ || v == nullptr) return fallback;
        return take(name, conv(*v));
    }

    // Records an error found by the caller (a rule across members, for instance).
    void fail(DecodeError e) {
        if (!error_) error_ = std::move(e);
    }
    bool ok() const { return !error_; }

    template <class T>
    Decoded<T> finish(T value) {
        if (error_) return std::unexpected(std::move(*error_));
        return value;
    }

  private:
    const Value* slot(std::string_view name) const;

    template <class T>
    T take(std::string_view name, Decoded<T>&& r) {
        if (!r) {
            error_ = std::move(r).error().within(name);
            return {};
        }
        return std::move(*r);
    }

    std::span<const std::string_view> names_;
    std::vector<const Value*> slots_;
    std::optional<DecodeError> error_;
};

// The two parts of a tagged enum value; `content` is null when the value carries none.
struct Tagged {
    std::string tag;
    const Value* content = nullptr;
};

// Adjacently tagged: {"<tag_key>": name, "<content_key>": content} with the keys in either
// order, or [name, content]. Other members are refused or skipped as `unknown` says.
Decoded<Tagged> read_adjacent(const Value& v, std::string_view tag_key,
                              std::string_view content_key, UnknownMembers unknown);
// Externally tagged: "Name" for a variant without data, {"Name": content} for one with data.
Decoded<Tagged> read_external(const Value& v);

// The content of a tagged value, which the variant requires.
Decoded<const Value*> need_content(const Tagged& t, std::string_view content_key);

// A plain enum written as one of `names`; returns the index of the match.
Decoded<std::size_t> as_name(const Value& v, std::span<const std::string_view> names);

// The names of a tagged variant's alternatives, in its order: each alternative type says the
// name it travels under (`static constexpr std::string_view kTag`).
template <class V>
inline constexpr auto tags_of = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<std::string_view, sizeof...(I)>{std::variant_alternative_t<I, V>::kTag...};
}
(std::make_index_sequence<std::variant_size_v<V>>{});

namespace detail {

// The alternative at `at` of V, its content read by `decode(std::type_identity<T>{}, content)`
// as a Decoded<T>; a content error is placed within `where`.
template <class V, class Decode, class Content>
Decoded<V> decode_alternative(std::size_t at, Decode& decode, Content&& content,
                              std::string_view where) {
    std::optional<Decoded<V>> out;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((at == I && (out.emplace([&]() -> Decoded<V> {
                    using T = std::variant_alternative_t<I, V>;
                    Decoded<T> r = decode(std::type_identity<T>{}, content);
                    if (!r) return std::unexpected(std::move(r).error().within(where));
                    return V(std::in_place_index<I>, std::move(*r));
                }()),
                            true)) ||
               ...);
    }
    (std::make_index_sequence<std::variant_size_v<V>>{});
    return std::move(*out);
}

}  // namespace detail

// An adjacently tagged variant, {"<tag_key>": name, "<content_key>": content} (or [name,
// content]), other members refused or skipped as `unknown` says: the alternative is the one
// whose kTag is the name, and `decode(std::type_identity<T>{}, content)` reads its content as a
// Decoded<T>. Errors say whether the name or the content was wrong.
template <class V, class Decode>
Decoded<V> read_adjacent_variant(const Value& v, std::string_view tag_key,
                                 std::string_view content_key, Decode&& decode,
                                 UnknownMembers unknown = UnknownMembers::Reject) {
    auto t = read_adjacent(v, tag_key, content_key, unknown);
    if (!t) return std::unexpected(std::move(t).error());
    auto at = as_name(Value::string(t->tag), tags_of<V>);
    if (!at) return std::unexpected(std::move(at).error().within(tag_key));
    auto content = need_content(*t, content_key);
    if (!content) return std::unexpected(std::move(content).error());
    return detail::decode_alternative<V>(*at, decode, **content, content_key);
}

// An externally tagged variant, "Name" or {"Name": content}: the alternative is the one whose
// kTag is the name, and `decode(std::type_identity<T>{}, content)` reads its content (nullptr
// where there is none) as a Decoded<T>; its errors are placed within the name.
template <class V, class Decode>
Decoded<V> read_external_variant(const Value& v, Decode&& decode) {
    auto t = read_external(v);
    if (!t) return std::unexpected(std::move(t).error());
    auto at = as_name(Value::string(t->tag), tags_of<V>);
    if (!at) return std::unexpected(std::move(at).error());
    return detail::decode_alternative<V>(*at, decode, t->content, t->tag);
}

// Turns a decode error into the error value of the public interfaces.
Error to_error(const DecodeError& e);

}  // namespace zx::json
