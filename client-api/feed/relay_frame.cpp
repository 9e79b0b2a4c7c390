#include "client-api/feed/relay_frame.hpp"

#include "client-api/feed/header.hpp"

namespace zx::api {

Routed route_relay_message(std::span<const std::byte> message) {
    auto header = FeedHeader::view(message);
    if (!header || header->magic() != kFeedMagic) return {};
    if ((header->version() & ~std::uint16_t{1}) != kFeedVersion) return {};
    Route route = Route::Drop;
    switch (header->kind()) {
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
    const std::size_t need = *min_payload(header->kind());
    if (payload.size() < need) return {};
    return {route, payload.first(need)};
}

}  // namespace zx::api
