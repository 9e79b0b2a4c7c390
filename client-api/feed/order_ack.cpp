/*
 * Reads an order acknowledgement in place; view's single length check covers the accessors' fixed
 * offsets, and decode copies the fields out so that they can outlive the buffer.
 */
#include "client-api/feed/order_ack.hpp"

#include "client-api/feed/bytes.hpp"

namespace zx::api {

std::optional<OrderAckView> OrderAckView::view(std::span<const std::byte> bytes) {
    if (bytes.size() < kOrderAckSize) return std::nullopt;
    return OrderAckView(bytes.data());
}

std::uint64_t OrderAckView::order_id() const {
    return wire::load<std::uint64_t>(p_, 0);
}
std::uint64_t OrderAckView::asset_id() const {
    return wire::load<std::uint64_t>(p_, 16);
}
std::uint8_t OrderAckView::status() const {
    return wire::load<std::uint8_t>(p_, 32);
}
// Status is at 32 and reason at 34; byte 33 between them is not exposed.
std::uint8_t OrderAckView::reason() const {
    return wire::load<std::uint8_t>(p_, 34);
}

OrderAck decode(OrderAckView v) {
    return OrderAck{
        .order_id = v.order_id(),
        .asset_id = v.asset_id(),
        .status = v.status(),
        .reason = v.reason(),
    };
}

}  // namespace zx::api
