#pragma once
// JSON records described once. A record's `Schema` lists its members in their written order,
// each with where it lives in the record, whether it must be there, how it is read and how it
// is written; from that one list come the decoder (with the known-name check and, where the
// record allows it, the array of values in member order) and the encoder.
//
//     template <>
//     struct Schema<Level> {
//         static constexpr std::string_view name = "Level";
//         static constexpr UnknownMembers unknown = UnknownMembers::Reject;
//         static constexpr auto members = std::tuple{
//             required<&Level::price>("price", as_u64),
//             optional<&Level::note>("note", as_string),  // null or absent: nullopt
//         };
//     };
//     decode_record<Level>(value);  encode_record(level);
//
// Writers are optional: by default integers, booleans, strings, values, 16-byte arrays,
// optionals, vectors and records with a schema are written in the obvious way.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "client-api/json/decode.hpp"
#include "client-api/json/value.hpp"
#include "common/member_pointer.hpp"

namespace zx::json {

template <class T>
struct Schema;

template <class T>
concept HasSchema = requires { Schema<T>::members; };

// What a writer may be asked to leave out of the text.
struct WriteOptions {
    bool redact_secrets = false;  // credential tokens become "<redacted>"
};

namespace detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

}  // namespace detail

template <HasSchema T>
Value encode_record(const T& record, const WriteOptions& options = {});

// The default writer.
struct ToValue {
    template <class T>
    Value operator()(const T& v, const WriteOptions& options) const {
        if constexpr (std::is_same_v<T, bool>) {
            return Value::boolean(v);
        } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
            return Value::uint(v);
        } else if constexpr (std::is_integral_v<T>) {
            return Value::sint(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
            return Value::string(v);
        } else if constexpr (std::is_same_v<T, Value>) {
            return v;
        } else if constexpr (std::is_same_v<T, std::array<std::uint8_t, 16>>) {
            Value arr = Value::array();
            for (auto b : v)
                arr.push(Value::uint(b));
            return arr;
        } else if constexpr (detail::IsOptional<T>::value) {
            return v ? (*this)(*v, options) : Value::null();
        } else if constexpr (detail::IsVector<T>::value) {
            Value arr = Value::array();
            for (const auto& item : v)
                arr.push((*this)(item, options));
            return arr;
        } else if constexpr (requires { encode(v); }) {
            return encode(v);  // a record written where its schema lives
        } else {
            return encode_record(v, options);
        }
    }
};

enum class Presence : std::uint8_t {
    Required,  // missing is an error
    Optional,  // missing or null reads as nullopt; written as null when empty
    Defaulted  // missing reads as the fallback; a present member must be valid
};

struct NoFallback {};

// One member of a record: name, where it lives, presence, reader, writer.
template <auto Member, Presence P, class Read, class Write, class Fallback = NoFallback>
struct Key {
    using Record = typename MemberPointer<decltype(Member)>::Record;
    using Type = typename MemberPointer<decltype(Member)>::Type;
    static constexpr auto member = Member;
    static constexpr Presence presence = P;

    std::string_view name;
    Read read;
    Write write;
    Fallback fallback{};
};

template <auto Member, class Read, class Write = ToValue>
constexpr auto required(std::string_view name, Read read, Write write = {}) {
    return Key<Member, Presence::Required, Read, Write>{name, read, write};
}
template <auto Member, class Read, class Write = ToValue>
constexpr auto optional(std::string_view name, Read read, Write write = {}) {
    return Key<Member, Presence::Optional, Read, Write>{name, read, write};
}
template <auto Member, class Read, class Fallback, class Write = ToValue>
constexpr auto defaulted(std::string_view name, Read read, Fallback fallback, Write write = {}) {
    return Key<Member, Presence::Defaulted, Read, Write, Fallback>{name, read, write, fallback};
}

// The member names of a record, in order: the known-name list of its decoder.
template <HasSchema T>
inline constexpr auto names_of = std::apply(
    [](const auto&... k) {
        return std::array<std::string_view, sizeof...(k)>{k.name...};
    },
    Schema<T>::members);

template <class T>
constexpr bool reads_sequence() {
    if constexpr (requires { Schema<T>::sequence; }) {
        return Schema<T>::sequence;
    } else {
        return false;
    }
}

// Reads a record: every member by its key, unknown members as the schema says, and (where
// the schema allows) an array of the values in member order.
template <HasSchema T>
Decoded<T> decode_record(const Value& v) {
    Fields f(v, Schema<T>::name, names_of<T>, Schema<T>::unknown, reads_sequence<T>());
    T out{};
    std::apply(
        [&](const auto&... k) {
            (
                [&](const auto& key) {
                    using K = std::decay_t<decltype(key)>;
                    auto& slot = out.*(K::member);
                    if constexpr (K::presence == Presence::Required) {
                        slot = f.req(key.name, key.read);
                    } else if constexpr (K::presence == Presence::Optional) {
                        slot = f.opt(key.name, key.read);
                    } else {
                        slot = f.or_default(key.name, key.read, key.fallback);
                    }
                }(k),
                ...);
        },
        Schema<T>::members);
    return f.finish(std::move(out));
}

// Writes every member, in member order; empty optionals as null.
template <HasSchema T>
Value encode_record(const T& record, const WriteOptions& options) {
    Value obj = Value::object();
    std::apply(
        [&](const auto&... k) {
            (obj.add(std::string(k.name),
                     k.write(record.*(std::decay_t<decltype(k)>::member), options)),
             ...);
        },
        Schema<T>::members);
    return obj;
}

// Calls `fn(name, value)` for every member in order, for writers that are not json::Value.
template <HasSchema T, class Fn>
void for_each_member(const T& record, Fn&& fn) {
    std::apply(
        [&](const auto&... k) { (fn(k.name, record.*(std::decay_t<decltype(k)>::member)), ...); },
        Schema<T>::members);
}

}  // namespace zx::json
