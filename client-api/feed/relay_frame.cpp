/*
 * Each test that fails returns a default Routed, which counts as dropped, so callers need no
 * separate error path.
 */
#include "client-api/feed/relay_frame.hpp"

#include "client-api/feed/header.hpp"

namespace zx::api {

Routed route_relay_message(std::span<const std::byte> message) {
    const auto header = FeedHeader::over(message);
    if (!header || header->get<&MessageHeader::magic>() != kFeedMagic) return {};
    // Clearing the lowest bit lets versions 2 and 3 share one comparison: 3 becomes 2, while 4
    // stays 4.
    if ((header->get<&MessageHeader::version>() & ~std::uint16_t{1}) != kFeedVersion) return {};
    const std::size_t at = RelayRecords::find(header->get<&MessageHeader::kind>());
    if (at == RelayRecords::count) return {};
    const auto payload = message.subspan(kFeedHeaderSize);
    const std::size_t need = RelayRecords::sizes[at];
    if (payload.size() < need) return {};
    return {at, payload.first(need)};
}

}  // namespace zx::api
