/*
 * Reads a portfolio record straight from its wire bytes: one length check guards the making of a
 * view, each accessor then loads eight bytes at a fixed offset, and decode copies the six values
 * into a struct that no longer needs the buffer.
 */
#include "client-api/feed/portfolio_update.hpp"

#include "client-api/feed/bytes.hpp"

namespace zx::api {

std::optional<PortfolioUpdateView> PortfolioUpdateView::view(std::span<const std::byte> bytes) {
    if (bytes.size() < kPortfolioUpdateSize) return std::nullopt;
    // Only the pointer is kept, so the buffer must outlive the view and every copy of it.
    return PortfolioUpdateView(bytes.data());
}

std::uint64_t PortfolioUpdateView::user_id() const {
    return wire::load<std::uint64_t>(p_, 0);
}
std::uint64_t PortfolioUpdateView::asset_id() const {
    return wire::load<std::uint64_t>(p_, 8);
}
std::int64_t PortfolioUpdateView::cash() const {
    return wire::load<std::int64_t>(p_, 16);
}
std::int64_t PortfolioUpdateView::frozen_cash() const {
    return wire::load<std::int64_t>(p_, 24);
}
std::int64_t PortfolioUpdateView::inventory() const {
    return wire::load<std::int64_t>(p_, 32);
}
std::int64_t PortfolioUpdateView::frozen_inventory() const {
    return wire::load<std::int64_t>(p_, 40);
}

PortfolioUpdate decode(PortfolioUpdateView v) {
    return PortfolioUpdate{
        .user_id = v.user_id(),
        .asset_id = v.asset_id(),
        .cash = v.cash(),
        .frozen_cash = v.frozen_cash(),
        .inventory = v.inventory(),
        .frozen_inventory = v.frozen_inventory(),
    };
}

}  // namespace zx::api
