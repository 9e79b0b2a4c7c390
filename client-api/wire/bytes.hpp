#pragma once
// Little-endian fixed-offset loads and stores over raw bytes; memcpy keeps them free of
// alignment and aliasing assumptions.

#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace zx::api::wire {

template <class T>
requires std::is_integral_v<T> T load(const std::byte* base, std::size_t offset) {
    T v;
    std::memcpy(&v, base + offset, sizeof v);
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) v = std::byteswap(v);
    return v;
}

template <class T>
requires std::is_integral_v<T>
void store(std::byte* base, std::size_t offset, T v) {
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) v = std::byteswap(v);
    std::memcpy(base + offset, &v, sizeof v);
}

}  // namespace zx::api::wire
