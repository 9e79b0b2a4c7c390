/*
 * Reads a fill report in place: view checks the length once, the accessors load from fixed offsets
 * relying on that check, and decode gathers them into an independent record. The buffer must
 * outlive the view.
 */
#include "client-api/feed/fill_report.hpp"

#include "client-api/feed/bytes.hpp"

namespace zx::api {

std::optional<FillReportView> FillReportView::view(std::span<const std::byte> bytes) {
    // The full record is required, though the last field read ends at byte 82.
    if (bytes.size() < kFillReportSize) return std::nullopt;
    return FillReportView(bytes.data());
}

std::uint64_t FillReportView::user_id() const {
    return wire::load<std::uint64_t>(p_, 8);
}
std::uint64_t FillReportView::asset_id() const {
    return wire::load<std::uint64_t>(p_, 16);
}
// The single-byte fields sit at 25 and 26; byte 24 is not exposed.
std::uint8_t FillReportView::side() const {
    return wire::load<std::uint8_t>(p_, 25);
}
std::uint8_t FillReportView::liquidity() const {
    return wire::load<std::uint8_t>(p_, 26);
}
std::uint64_t FillReportView::quantity() const {
    return wire::load<std::uint64_t>(p_, 32);
}
std::uint64_t FillReportView::price() const {
    return wire::load<std::uint64_t>(p_, 40);
}
std::uint64_t FillReportView::ts_ns() const {
    return wire::load<std::uint64_t>(p_, 64);
}
std::uint16_t FillReportView::account_slot() const {
    return wire::load<std::uint16_t>(p_, 80);
}

// Designated initializers must follow the declaration order of FillReport's fields.
FillReport decode(FillReportView v) {
    return FillReport{
        .user_id = v.user_id(),
        .asset_id = v.asset_id(),
        .side = v.side(),
        .liquidity = v.liquidity(),
        .quantity = v.quantity(),
        .price = v.price(),
        .ts_ns = v.ts_ns(),
        .account_slot = v.account_slot(),
    };
}

}  // namespace zx::api
