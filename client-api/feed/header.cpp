#include "client-api/feed/header.hpp"

#include <algorithm>

#include "client-api/feed/bytes.hpp"

namespace zx::api {

std::optional<std::size_t> min_payload(std::uint16_t k) {
    switch (k) {
        case kind::kObserverLogin:
            return kObserverLoginSize;
        case kind::kBookSnapshot:
            return kBookSnapshotSize;
        case kind::kFillReport:
            return kFillReportSize;
        case kind::kTradePrint:
            return kTradePrintSize;
        case kind::kPortfolioUpdate:
            return kPortfolioUpdateSize;
        case kind::kUnused204:
            return kUnused204Size;
        case kind::kOrderAck:
            return kOrderAckSize;
        default:
            return std::nullopt;
    }
}

std::optional<FeedHeader> FeedHeader::view(std::span<const std::byte> message) {
    if (message.size() < kFeedHeaderSize) return std::nullopt;
    return FeedHeader(message.data());
}

std::uint16_t FeedHeader::magic() const {
    return wire::load<std::uint16_t>(p_, 0);
}
std::uint16_t FeedHeader::kind() const {
    return wire::load<std::uint16_t>(p_, 2);
}
std::uint32_t FeedHeader::payload_len() const {
    return wire::load<std::uint32_t>(p_, 4);
}
std::uint16_t FeedHeader::version() const {
    return wire::load<std::uint16_t>(p_, 16);
}

void write_header(std::span<std::byte, kFeedHeaderSize> out, std::uint16_t k,
                  std::uint32_t payload_len, std::uint16_t version) {
    std::ranges::fill(out, std::byte{0});
    wire::store<std::uint16_t>(out.data(), 0, kFeedMagic);
    wire::store<std::uint16_t>(out.data(), 2, k);
    wire::store<std::uint32_t>(out.data(), 4, payload_len);
    wire::store<std::uint16_t>(out.data(), 16, version);
}

}  // namespace zx::api
