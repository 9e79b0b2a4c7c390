#pragma once
// Byte images written field by field from the layout tables, independent of the encoders.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zx::api::golden {

// Writes `width` little-endian bytes of `value` at `offset`.
inline void put(std::vector<std::byte>& b, std::size_t offset, std::size_t width,
                std::uint64_t value) {
    for (std::size_t i = 0; i < width; ++i) {
        b.at(offset + i) = static_cast<std::byte>((value >> (8 * i)) & 0xff);
    }
}

// `size` bytes of `fill`: zero for an image as our writers produce it, anything else to
// show that unread bytes are skipped.
inline std::vector<std::byte> blank(std::size_t size, std::uint8_t fill = 0) {
    return std::vector<std::byte>(size, static_cast<std::byte>(fill));
}

}  // namespace zx::api::golden
