#pragma once
// The 24-byte header that opens every feed and trading message, and the kinds that have no
// record table.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>

#include "client-api/feed/records.hpp"
#include "client-api/wire/layout.hpp"

namespace zx::api {

inline constexpr std::uint16_t kFeedMagic = 0xBEEF;
inline constexpr std::size_t kFeedHeaderSize = 24;
inline constexpr std::uint16_t kFeedVersion = 2;

struct MessageHeader {
    std::uint16_t magic = kFeedMagic;
    std::uint16_t kind = 0;
    std::uint32_t payload_len = 0;
    std::uint64_t batch_id = 0;  // private reports only; zero in what the client sends
    std::uint16_t version = kFeedVersion;
    bool operator==(const MessageHeader&) const = default;
};

}  // namespace zx::api

namespace zx::api::wire {
template <>
struct Layout<MessageHeader> {
    static constexpr std::size_t size = kFeedHeaderSize;
    static constexpr auto fields = std::tuple{
        Field<&MessageHeader::magic>{0, "magic"},
        Field<&MessageHeader::kind>{2, "kind"},
        Field<&MessageHeader::payload_len>{4, "payload_len"},
        Field<&MessageHeader::batch_id>{8, "batch_id"},
        Field<&MessageHeader::version>{16, "version"},
    };
};
static_assert(well_formed<MessageHeader>());
}  // namespace zx::api::wire

namespace zx::api {

// A view of the header at the start of a message; FeedHeader::over gives none under 24 bytes.
using FeedHeader = wire::View<MessageHeader>;

// Kinds without a record table of their own; a record's kind is in its layout (`kind_of`).
namespace kind {
inline constexpr std::uint16_t kObserverLogin = 10;
inline constexpr std::uint16_t kUnused204 = 204;
}  // namespace kind

inline constexpr std::size_t kObserverLoginSize = 64;
// Kind 204's record is not read; only its size matters.
inline constexpr std::size_t kUnused204Size = 56;

// Writes a header as the client sends it: unread fields zero, version 2 unless given.
inline void write_header(std::span<std::byte, kFeedHeaderSize> out, std::uint16_t k,
                         std::uint32_t payload_len, std::uint16_t version = kFeedVersion) {
    std::ranges::fill(out, std::byte{0});
    wire::encode_at(MessageHeader{kFeedMagic, k, payload_len, 0, version}, out.data());
}

}  // namespace zx::api
