#include "client-api/feed/encode.hpp"

#include <cstring>

#include "client-api/feed/bytes.hpp"

namespace zx::api {

BookSnapshotBytes encode(const BookSnapshot& s) {
    BookSnapshotBytes out{};
    auto* p = out.data();
    wire::store<std::uint64_t>(p, 0, s.opaque_0);
    wire::store<std::uint64_t>(p, 8, s.asset_id);
    wire::store<std::uint64_t>(p, 16, s.opaque_16);
    wire::store<std::uint8_t>(p, 24, s.session_state);
    for (std::size_t i = 0; i < s.bids.size(); ++i) {
        wire::store<std::uint64_t>(p, 32 + 16 * i, s.bids[i].price);
        wire::store<std::uint64_t>(p, 40 + 16 * i, s.bids[i].quantity);
        wire::store<std::uint64_t>(p, 192 + 16 * i, s.asks[i].price);
        wire::store<std::uint64_t>(p, 200 + 16 * i, s.asks[i].quantity);
    }
    std::memcpy(p + 352, s.opaque_352.data(), s.opaque_352.size());
    wire::store<std::uint64_t>(p, 416, s.amount_a);
    wire::store<std::uint64_t>(p, 424, s.amount_b);
    wire::store<std::uint64_t>(p, 432, s.volume_a);
    wire::store<std::uint64_t>(p, 440, s.volume_b);
    wire::store<std::uint64_t>(p, 448, s.trades_a);
    wire::store<std::uint64_t>(p, 456, s.trades_b);
    return out;
}

FillReportBytes encode(const FillReport& f) {
    FillReportBytes out{};
    auto* p = out.data();
    wire::store<std::uint64_t>(p, 8, f.user_id);
    wire::store<std::uint64_t>(p, 16, f.asset_id);
    wire::store<std::uint8_t>(p, 25, f.side);
    wire::store<std::uint8_t>(p, 26, f.liquidity);
    wire::store<std::uint64_t>(p, 32, f.quantity);
    wire::store<std::uint64_t>(p, 40, f.price);
    wire::store<std::uint64_t>(p, 64, f.ts_ns);
    wire::store<std::uint16_t>(p, 80, f.account_slot);
    return out;
}

TradePrintBytes encode(const TradePrint& t) {
    TradePrintBytes out{};
    auto* p = out.data();
    wire::store<std::uint64_t>(p, 8, t.price);
    wire::store<std::uint64_t>(p, 16, t.quantity);
    wire::store<std::uint64_t>(p, 24, t.asset_id);
    wire::store<std::uint64_t>(p, 32, t.ts_ns);
    wire::store<std::uint8_t>(p, 40, t.side);
    return out;
}

PortfolioUpdateBytes encode(const PortfolioUpdate& u) {
    PortfolioUpdateBytes out{};
    auto* p = out.data();
    wire::store<std::uint64_t>(p, 0, u.user_id);
    wire::store<std::uint64_t>(p, 8, u.asset_id);
    wire::store<std::int64_t>(p, 16, u.cash);
    wire::store<std::int64_t>(p, 24, u.frozen_cash);
    wire::store<std::int64_t>(p, 32, u.inventory);
    wire::store<std::int64_t>(p, 40, u.frozen_inventory);
    return out;
}

OrderAckBytes encode(const OrderAck& a) {
    OrderAckBytes out{};
    auto* p = out.data();
    wire::store<std::uint64_t>(p, 0, a.order_id);
    wire::store<std::uint64_t>(p, 16, a.asset_id);
    wire::store<std::uint8_t>(p, 32, a.status);
    wire::store<std::uint8_t>(p, 34, a.reason);
    return out;
}

void append_frame(std::vector<std::byte>& out, std::uint16_t kind,
                  std::span<const std::byte> payload, std::uint16_t version) {
    const std::size_t message = kFeedHeaderSize + payload.size();
    const std::size_t at = out.size();
    out.resize(at + 4 + message);
    wire::store<std::uint32_t>(out.data(), at, static_cast<std::uint32_t>(message));
    write_header(std::span<std::byte, kFeedHeaderSize>(out.data() + at + 4, kFeedHeaderSize), kind,
                 static_cast<std::uint32_t>(payload.size()), version);
    if (!payload.empty()) {
        std::memcpy(out.data() + at + 4 + kFeedHeaderSize, payload.data(), payload.size());
    }
}

}  // namespace zx::api
