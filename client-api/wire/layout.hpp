#pragma once
// Fixed little-endian wire layouts described once. A record's `Layout` lists each field with
// its offset; from that one table come the views that read a field in place from received
// bytes, the decoder and encoder of the whole record, and the checks that the table is sound.
//
//     template <>
//     struct Layout<Level> {
//         static constexpr std::size_t size = 16;
//         static constexpr auto fields = std::tuple{
//             Field<&Level::price>{0, "price"},
//             Field<&Level::quantity>{8, "quantity"},
//         };
//     };
//     View<Level> v(bytes);  v.get<&Level::price>();  decode(v);  encode(level);
//
// A field is an integer, a run of raw bytes (std::array<std::uint8_t, N>), or an array of a
// record that has a layout of its own. Bytes no field names are skipped when reading and
// written as zero.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "client-api/wire/bytes.hpp"
#include "common/member_pointer.hpp"

namespace zx::api::wire {

template <class T>
struct Layout;

template <class T>
concept HasLayout = requires {
    Layout<T>::size;
    Layout<T>::fields;
};

namespace detail {

template <class T>
struct IsByteRun : std::false_type {};
template <std::size_t N>
struct IsByteRun<std::array<std::uint8_t, N>> : std::true_type {};

template <class T>
struct RecordArray : std::false_type {};
template <HasLayout R, std::size_t N>
struct RecordArray<std::array<R, N>> : std::true_type {
    using Element = R;
    static constexpr std::size_t count = N;
};

}  // namespace detail

// How one field's type sits on the wire.
template <class T>
struct Codec;

template <class T>
requires std::is_integral_v<T>
struct Codec<T> {
    static constexpr std::size_t width = sizeof(T);
    static T read(const std::byte* p) { return load<T>(p, 0); }
    static void write(std::byte* p, T v) { store<T>(p, 0, v); }
};

template <class T>
requires detail::IsByteRun<T>::value struct Codec<T> {
    static constexpr std::size_t width = std::tuple_size_v<T>;
    static T read(const std::byte* p) {
        T out;
        std::memcpy(out.data(), p, width);
        return out;
    }
    static void write(std::byte* p, const T& v) { std::memcpy(p, v.data(), width); }
};

template <HasLayout T>
T decode_at(const std::byte* p);
template <HasLayout T>
void encode_at(const T& v, std::byte* p);

template <class T>
requires detail::RecordArray<T>::value struct Codec<T> {
    using Element = typename detail::RecordArray<T>::Element;
    static constexpr std::size_t stride = Layout<Element>::size;
    static constexpr std::size_t width = stride * detail::RecordArray<T>::count;
    static T read(const std::byte* p) {
        T out;
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = decode_at<Element>(p + i * stride);
        return out;
    }
    static void write(std::byte* p, const T& v) {
        for (std::size_t i = 0; i < v.size(); ++i)
            encode_at(v[i], p + i * stride);
    }
};

// One named field of a record at a fixed offset.
template <auto Member>
struct Field {
    using Record = typename MemberPointer<decltype(Member)>::Record;
    using Type = typename MemberPointer<decltype(Member)>::Type;
    static constexpr auto member = Member;
    static constexpr std::size_t width = Codec<Type>::width;

    std::size_t offset;
    std::string_view name;
};

template <class T>
inline constexpr std::size_t size_of = Layout<T>::size;

// Encoded bytes of one record.
template <class T>
using Bytes = std::array<std::byte, Layout<T>::size>;

// Reads every field of the record at `p` (at least size_of<T> bytes).
template <HasLayout T>
T decode_at(const std::byte* p) {
    T out{};
    std::apply(
        [&](const auto&... f) {
            ((out.*(f.member) =
                  Codec<typename std::decay_t<decltype(f)>::Type>::read(p + f.offset)),
             ...);
        },
        Layout<T>::fields);
    return out;
}

// Writes every field of `v` at `p`; bytes between fields are left as they are.
template <HasLayout T>
void encode_at(const T& v, std::byte* p) {
    std::apply(
        [&](const auto&... f) {
            (Codec<typename std::decay_t<decltype(f)>::Type>::write(p + f.offset, v.*(f.member)),
             ...);
        },
        Layout<T>::fields);
}

template <HasLayout T>
Bytes<T> encode(const T& v) {
    Bytes<T> out{};
    encode_at(v, out.data());
    return out;
}

// A record read in place from bytes it does not own.
template <class T>
class View {
  public:
    static constexpr std::size_t kSize = Layout<T>::size;

    explicit View(const std::byte* p) : p_(p) {}
    // Needs at least kSize bytes; anything after them is not the record's.
    static std::optional<View> over(std::span<const std::byte> bytes) {
        if (bytes.size() < kSize) return std::nullopt;
        return View(bytes.data());
    }

    template <auto Member>
    typename Field<Member>::Type get() const {
        constexpr auto f = std::get<Field<Member>>(Layout<T>::fields);
        return Codec<typename Field<Member>::Type>::read(p_ + f.offset);
    }
    T decode() const { return decode_at<T>(p_); }
    const std::byte* data() const { return p_; }
    std::span<const std::byte, kSize> bytes() const {
        return std::span<const std::byte, kSize>(p_, kSize);
    }

  private:
    const std::byte* p_;
};

template <HasLayout T>
T decode(View<T> v) {
    return v.decode();
}

// The table's own soundness: fields in offset order, none overlapping another or the end.
template <class T>
constexpr bool well_formed() {
    bool ok = true;
    std::size_t end = 0;
    std::apply(
        [&](const auto&... f) {
            ((ok = ok && f.offset >= end && f.offset + f.width <= Layout<T>::size,
              end = f.offset + f.width),
             ...);
        },
        Layout<T>::fields);
    return ok;
}

// For records that carry every byte: the fields leave no gap.
template <class T>
constexpr bool covers_every_byte() {
    std::size_t end = 0;
    bool ok = true;
    std::apply([&](const auto&... f) { ((ok = ok && f.offset == end, end += f.width), ...); },
               Layout<T>::fields);
    return ok && end == Layout<T>::size;
}

// A record with every integer at its largest and every byte run all ones: the widest values
// a table can put on the wire, for layout tests and fuzzing seeds.
template <class T>
T saturated() {
    Bytes<T> all;
    all.fill(std::byte{0xFF});
    return decode_at<T>(all.data());
}

// Calls `fn(name, offset, width)` for each field in table order.
template <class T, class Fn>
void for_each_field(Fn&& fn) {
    std::apply([&](const auto&... f) { (fn(f.name, f.offset, f.width), ...); }, Layout<T>::fields);
}

}  // namespace zx::api::wire
