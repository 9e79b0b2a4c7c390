/*
 * Appends feed messages to a growing byte vector; append_frame writes a length and leaves the rest
 * to append_message. The payload must not point into `out`, because resizing may move its storage.
 */
#include "client-api/feed/encode.hpp"

#include <cstring>

#include "client-api/wire/bytes.hpp"

namespace zx::api {

void append_message(std::vector<std::byte>& out, std::uint16_t kind,
                    std::span<const std::byte> payload, std::uint16_t version) {
    const std::size_t at = out.size();
    out.resize(at + kFeedHeaderSize + payload.size());
    write_header(std::span<std::byte, kFeedHeaderSize>(out.data() + at, kFeedHeaderSize), kind,
                 static_cast<std::uint32_t>(payload.size()), version);
    // An empty span may hold a null pointer, which memcpy does not accept even for zero bytes.
    if (!payload.empty()) {
        std::memcpy(out.data() + at + kFeedHeaderSize, payload.data(), payload.size());
    }
}

void append_frame(std::vector<std::byte>& out, std::uint16_t kind,
                  std::span<const std::byte> payload, std::uint16_t version) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    // The length excludes its own four bytes: a 96-byte payload stores 120 and appends 124.
    wire::store<std::uint32_t>(out.data(), at,
                               static_cast<std::uint32_t>(kFeedHeaderSize + payload.size()));
    append_message(out, kind, payload, version);
}

}  // namespace zx::api
