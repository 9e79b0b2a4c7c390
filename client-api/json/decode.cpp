/*
 * Turns parsed JSON values into typed results, or into an error that carries a message and a path.
 * Scalar readers fail with an empty path, and containers passing the error on prepend their own
 * step with within, so a path grows from the inside out. Fields matches a record's members to
 * slots up front and its readers look them up later, while the enum readers first split a value
 * into tag and content. Slots and tagged contents point into the source value, which must stay
 * alive and unchanged while they are used.
 */
#include "client-api/json/decode.hpp"

#include <limits>

#include <fmt/format.h>

namespace zx::json {
namespace {

// Two names are joined by a bare "or"; from three on a comma precedes it, as in a, b, or c. An
// empty list gives an empty string.
std::string quoted_list(std::span<const std::string_view> names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i != 0) out += i + 1 == names.size() ? (names.size() == 2 ? " or " : ", or ") : ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

// Unsigned decimal with overflow detection; the reader guarantees the JSON number grammar.
// numeric_limits knows no 128-bit type in strict mode, so the maximum is spelled out.
template <class T>
constexpr T max_of() {
    // For types narrower than int, ~ works on a promoted value and yields -1; the cast back wraps
    // that to the maximum, 255 for a byte.
    return static_cast<T>(~T{0});
}

template <class T>
std::optional<T> parse_unsigned(std::string_view digits) {
    if (digits.empty()) return std::nullopt;
    T value = 0;
    constexpr T kMax = max_of<T>();
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        auto d = static_cast<T>(c - '0');
        // Tested before multiplying, because unsigned arithmetic would wrap silently. With a
        // maximum of 255 and next digit 6, the limit is (255 - 6) / 10 = 24, so 25 is refused;
        // with digit 5 it is 25, and 255 passes.
        if (value > (kMax - d) / 10) return std::nullopt;
        value = static_cast<T>(value * 10 + d);
    }
    return value;
}

// Parses at 128 bits whatever the target, so one range check serves every width: 300 parses, then
// fails against 255 for a u8. A non-integer is a type error, an integer out of range a value
// error.
template <class T>
Decoded<T> as_unsigned(const Value& v, std::string_view expected) {
    const auto* n = v.if_number();
    if (n == nullptr || !n->is_integer()) return std::unexpected(invalid_type(v, expected));
    // Minus zero equals zero, so it is accepted before the sign check refuses the other negatives.
    if (n->text == "-0") return T{0};
    if (n->text.front() == '-') return std::unexpected(invalid_value(v, expected));
    auto wide = parse_unsigned<U128>(n->text);
    if (!wide || *wide > U128{max_of<T>()}) {
        return std::unexpected(invalid_value(v, expected));
    }
    return static_cast<T>(*wide);
}

}  // namespace

std::string DecodeError::to_string() const {
    return path.empty() ? what : what + " at " + path;
}

// An index attaches without a dot: [1] gains the step books to become books[1], then payload makes
// it payload.books[1]. Steps must therefore be added innermost first.
DecodeError DecodeError::within(std::string_view step) && {
    if (path.empty()) {
        path = std::string(step);
    } else if (path.front() == '[') {
        path = std::string(step) + path;
    } else {
        path = std::string(step) + "." + path;
    }
    return std::move(*this);
}

std::string describe(const Value& v) {
    if (v.is_null()) return "null";
    if (const auto* b = v.if_bool()) return fmt::format("boolean `{}`", *b);
    if (const auto* n = v.if_number()) {
        return fmt::format("{} `{}`", n->is_integer() ? "integer" : "floating point", n->text);
    }
    if (const auto* s = v.if_string()) {
        std::string out = "string ";
        // Cut before escaping, so the limit counts raw bytes and the cut cannot land inside an
        // escape sequence.
        append_escaped(out, s->size() > 64 ? s->substr(0, 64) + "..." : *s);
        return out;
    }
    if (v.is_array()) return "sequence";
    return "map";
}

DecodeError invalid_type(const Value& v, std::string_view expected) {
    return DecodeError{fmt::format("invalid type: {}, expected {}", describe(v), expected), {}};
}

DecodeError invalid_value(const Value& v, std::string_view expected) {
    return DecodeError{fmt::format("invalid value: {}, expected {}", describe(v), expected), {}};
}

DecodeError unknown_variant(std::string_view got, std::span<const std::string_view> expected) {
    std::string shown;
    append_escaped(shown, got.size() > 64 ? got.substr(0, 64) : got);
    return DecodeError{
        fmt::format("unknown variant {}, expected one of {}", shown, quoted_list(expected)), {}};
}

Decoded<std::uint8_t> as_u8(const Value& v) {
    return as_unsigned<std::uint8_t>(v, "u8");
}
Decoded<std::uint16_t> as_u16(const Value& v) {
    return as_unsigned<std::uint16_t>(v, "u16");
}
Decoded<std::uint32_t> as_u32(const Value& v) {
    return as_unsigned<std::uint32_t>(v, "u32");
}
Decoded<std::uint64_t> as_u64(const Value& v) {
    return as_unsigned<std::uint64_t>(v, "u64");
}
Decoded<U128> as_u128(const Value& v) {
    return as_unsigned<U128>(v, "u128");
}

Decoded<std::uint64_t> as_nonzero_u64(const Value& v) {
    auto n = as_unsigned<std::uint64_t>(v, "a nonzero u64");
    // Zero is a valid u64, so it gets this far and is refused as a bad value; -0 was read as 0 and
    // ends here too.
    if (n && *n == 0) return std::unexpected(invalid_value(v, "a nonzero u64"));
    return n;
}

Decoded<std::int64_t> as_i64(const Value& v) {
    const auto* n = v.if_number();
    if (n == nullptr || !n->is_integer()) return std::unexpected(invalid_type(v, "i64"));
    bool negative = n->text.front() == '-';
    auto magnitude = parse_unsigned<std::uint64_t>(negative ? n->text.substr(1) : n->text);
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // The negative side reaches one further: 9223372036854775808 is accepted with a minus sign and
    // refused without.
    if (!magnitude || *magnitude > kMax + (negative ? 1 : 0)) {
        return std::unexpected(invalid_value(v, "i64"));
    }
    if (!negative) return static_cast<std::int64_t>(*magnitude);
    // -(2^63) has no positive counterpart; negate in unsigned arithmetic.
    return static_cast<std::int64_t>(0 - *magnitude);
}

Decoded<bool> as_bool(const Value& v) {
    if (const auto* b = v.if_bool()) return *b;
    return std::unexpected(invalid_type(v, "a boolean"));
}

Decoded<std::string> as_string(const Value& v) {
    if (const auto* s = v.if_string()) return *s;
    return std::unexpected(invalid_type(v, "a string"));
}

Decoded<Value> as_value(const Value& v) {
    return v;
}

Decoded<std::array<std::uint8_t, 16>> as_bytes16(const Value& v) {
    const auto* arr = v.if_array();
    if (arr == nullptr) return std::unexpected(invalid_type(v, "an array of 16 bytes"));
    if (arr->size() != 16) {
        return decode_fail(
            fmt::format("invalid length {}, expected an array of 16 bytes", arr->size()));
    }
    std::array<std::uint8_t, 16> out{};
    for (std::size_t i = 0; i < 16; ++i) {
        auto b = as_u8((*arr)[i]);
        // The first bad element ends the read and is named by its index, so 256 at position 3
        // fails with the path [3].
        if (!b) return std::unexpected(std::move(b).error().within(fmt::format("[{}]", i)));
        out[i] = *b;
    }
    return out;
}

// A null slot means the member is absent, whereas a JSON null fills its slot. A constructor cannot
// return an error, so failures are stored in error_, which the member readers and finish check.
Fields::Fields(const Value& v, std::string_view type_name, std::span<const std::string_view> names,
               UnknownMembers unknown, bool accept_sequence)
    : names_(names), slots_(names.size(), nullptr) {
    if (const auto* obj = v.if_object()) {
        for (const auto& m : *obj) {
            std::size_t i = 0;
            while (i < names.size() && names[i] != m.key)
                ++i;
            if (i == names.size()) {
                // Skipped before the duplicate check, so a repeated unknown member passes as well.
                if (unknown == UnknownMembers::Ignore) continue;
                std::string shown;
                append_escaped(shown, m.key.size() > 64 ? m.key.substr(0, 64) : m.key);
                error_ = DecodeError{
                    fmt::format("unknown field {}, expected {}", shown, quoted_list(names)), {}};
                return;
            }
            if (slots_[i] != nullptr) {
                error_ = DecodeError{fmt::format("duplicate field `{}`", names[i]), {}};
                return;
            }
            slots_[i] = &m.value;
        }
        return;
    }
    // A shorter array is accepted: two values for three names leave the last slot null, which req
    // reports as missing while opt and or_default tolerate it.
    if (const auto* arr = v.if_array(); arr != nullptr && accept_sequence) {
        if (arr->size() > names.size()) {
            error_ =
                DecodeError{fmt::format("invalid length {}, expected struct {} with {} elements",
                                        arr->size(), type_name, names.size()),
                            {}};
            return;
        }
        for (std::size_t i = 0; i < arr->size(); ++i)
            slots_[i] = &(*arr)[i];
        return;
    }
    error_ = invalid_type(v, fmt::format("struct {}", type_name));
}

// A name outside the list looks the same as an absent member, so names passed to the readers must
// match the list exactly.
const Value* Fields::slot(std::string_view name) const {
    for (std::size_t i = 0; i < names_.size(); ++i) {
        if (names_[i] == name) return slots_[i];
    }
    return nullptr;
}

Decoded<Tagged> read_adjacent(const Value& v, std::string_view tag_key,
                              std::string_view content_key, UnknownMembers unknown) {
    const Value* tag = nullptr;
    const Value* content = nullptr;
    if (const auto* obj = v.if_object()) {
        for (const auto& m : *obj) {
            // Points at the local this key fills, so the duplicate check and the store below serve
            // both keys.
            const Value** target = m.key == tag_key       ? &tag
                                   : m.key == content_key ? &content
                                                          : nullptr;
            if (target == nullptr) {
                if (unknown == UnknownMembers::Ignore) continue;
                std::string shown;
                append_escaped(shown, m.key.size() > 64 ? m.key.substr(0, 64) : m.key);
                return decode_fail(fmt::format("unknown field {}, expected `{}` or `{}`", shown,
                                               tag_key, content_key));
            }
            if (*target != nullptr) return decode_fail(fmt::format("duplicate field `{}`", m.key));
            *target = &m.value;
        }
        if (tag == nullptr) return decode_fail(fmt::format("missing field `{}`", tag_key));
    } else if (const auto* arr = v.if_array()) {
        if (arr->empty() || arr->size() > 2) {
            return decode_fail(
                fmt::format("invalid length {}, expected a tag and its content", arr->size()));
        }
        tag = &(*arr)[0];
        if (arr->size() == 2) content = &(*arr)[1];
    } else {
        return std::unexpected(invalid_type(v, "an adjacently tagged enum"));
    }
    const auto* name = tag->if_string();
    if (name == nullptr)
        return std::unexpected(invalid_type(*tag, "a variant name").within(tag_key));
    return Tagged{*name, content};
}

// The single key is the tag, so an empty object or one with two members is refused.
Decoded<Tagged> read_external(const Value& v) {
    if (const auto* s = v.if_string()) return Tagged{*s, nullptr};
    if (const auto* obj = v.if_object(); obj != nullptr && obj->size() == 1) {
        return Tagged{obj->front().key, &obj->front().value};
    }
    return std::unexpected(invalid_type(v, "a variant name or a map with one variant"));
}

// Tests the pointer, not the value: an explicit JSON null counts as content and is handed on.
Decoded<const Value*> need_content(const Tagged& t, std::string_view content_key) {
    if (t.content == nullptr) return decode_fail(fmt::format("missing field `{}`", content_key));
    return t.content;
}

// The order of names matters to callers: read_adjacent_variant uses the returned position as the
// index of the alternative to build.
Decoded<std::size_t> as_name(const Value& v, std::span<const std::string_view> names) {
    const auto* s = v.if_string();
    if (s == nullptr) return std::unexpected(invalid_type(v, "a variant name"));
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == *s) return i;
    }
    return std::unexpected(unknown_variant(*s, names));
}

// The path is folded into the message text here, so containers must have added their steps
// beforehand.
Error to_error(const DecodeError& e) {
    return Error(e.to_string());
}

}  // namespace zx::json
