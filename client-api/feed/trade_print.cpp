/*
 * Reads a trade record in place: the length is checked once when the view is made, and the
 * accessors then load from its bare pointer at fixed offsets without checking again.
 */
#include "client-api/feed/trade_print.hpp"

#include "client-api/feed/bytes.hpp"

namespace zx::api {

std::optional<TradePrintView> TradePrintView::view(std::span<const std::byte> bytes) {
    if (bytes.size() < kTradePrintSize) return std::nullopt;
    return TradePrintView(bytes.data());
}

std::uint64_t TradePrintView::price() const {
    return wire::load<std::uint64_t>(p_, 8);
}
std::uint64_t TradePrintView::quantity() const {
    return wire::load<std::uint64_t>(p_, 16);
}
std::uint64_t TradePrintView::asset_id() const {
    return wire::load<std::uint64_t>(p_, 24);
}
std::uint64_t TradePrintView::ts_ns() const {
    return wire::load<std::uint64_t>(p_, 32);
}
std::uint8_t TradePrintView::side() const {
    return wire::load<std::uint8_t>(p_, 40);
}

// Copies the fields out, so the result stays usable after the buffer behind the view is gone.
TradePrint decode(TradePrintView v) {
    return TradePrint{
        .price = v.price(),
        .quantity = v.quantity(),
        .asset_id = v.asset_id(),
        .ts_ns = v.ts_ns(),
        .side = v.side(),
    };
}

}  // namespace zx::api
