/*
 * Writes a message header field by field at fixed offsets.
 */
#include "client-api/feed/header.hpp"

#include <algorithm>

namespace zx::api {

void write_header(std::span<std::byte, kFeedHeaderSize> out, std::uint16_t k,
                  std::uint32_t payload_len, std::uint16_t version) {
    // Clearing first leaves bytes 8 to 15 and 18 to 23 zero, as no store below reaches them.
    std::ranges::fill(out, std::byte{0});
    wire::store<std::uint16_t>(out.data(), 0, kFeedMagic);
    wire::store<std::uint16_t>(out.data(), 2, k);
    wire::store<std::uint32_t>(out.data(), 4, payload_len);
    wire::store<std::uint16_t>(out.data(), 16, version);
}

}  // namespace zx::api
