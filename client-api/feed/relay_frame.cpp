/*
 * Sorts one relay message: the header is checked, its kind picks the route, and the payload is cut
 * to the record's fixed size, still pointing into the caller's bytes.
 */
#include "client-api/feed/relay_frame.hpp"

#include "client-api/feed/header.hpp"

namespace zx::api {

Routed route_relay_message(std::span<const std::byte> message) {
    const auto header = FeedHeader::over(message);
    if (!header || header->get<&MessageHeader::magic>() != kFeedMagic) return {};
    // Clearing the low bit lets 2 and 3 both match, since 3 becomes 2, while 4 stays 4.
    if ((header->get<&MessageHeader::version>() & ~std::uint16_t{1}) != kFeedVersion) return {};
    const std::uint16_t k = header->get<&MessageHeader::kind>();
    Route route = Route::Drop;
    switch (k) {
        case kind::kBookSnapshot:
            route = Route::BookSnapshot;
            break;
        case kind::kFillReport:
            route = Route::FillReport;
            break;
        case kind::kTradePrint:
            route = Route::TradePrint;
            break;
        case kind::kPortfolioUpdate:
            route = Route::PortfolioUpdate;
            break;
        default:
            return {};
    }
    const auto payload = message.subspan(kFeedHeaderSize);
    // The dereference relies on the switch having returned for every other kind.
    const std::size_t need = *min_payload(k);
    if (payload.size() < need) return {};
    return {route, payload.first(need)};
}

}  // namespace zx::api
