#pragma once
// The 24-byte header that opens every feed message, the message kinds and their record sizes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "client-api/feed/bytes.hpp"

namespace zx::api {

inline constexpr std::uint16_t kFeedMagic = 0xBEEF;
inline constexpr std::size_t kFeedHeaderSize = 24;
inline constexpr std::uint16_t kFeedVersion = 2;

namespace kind {
inline constexpr std::uint16_t kObserverLogin = 10;
inline constexpr std::uint16_t kBookSnapshot = 200;
inline constexpr std::uint16_t kFillReport = 201;
inline constexpr std::uint16_t kTradePrint = 202;
inline constexpr std::uint16_t kPortfolioUpdate = 203;
inline constexpr std::uint16_t kUnused204 = 204;
inline constexpr std::uint16_t kOrderAck = 207;
}  // namespace kind

// Record sizes, which are also the minimum payloads of their kinds.
inline constexpr std::size_t kObserverLoginSize = 64;
inline constexpr std::size_t kBookSnapshotSize = 496;
inline constexpr std::size_t kFillReportSize = 96;
inline constexpr std::size_t kTradePrintSize = 56;
inline constexpr std::size_t kPortfolioUpdateSize = 56;
inline constexpr std::size_t kUnused204Size = 56;
inline constexpr std::size_t kOrderAckSize = 72;

// Minimum payload of a kind; nullopt for kinds without a record.
constexpr std::optional<std::size_t> min_payload(std::uint16_t k) {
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

// A view of the header at the start of a message; exists only over at least 24 bytes.
class FeedHeader {
  public:
    static std::optional<FeedHeader> view(std::span<const std::byte> message) {
        if (message.size() < kFeedHeaderSize) return std::nullopt;
        return FeedHeader(message.data());
    }

    std::uint16_t magic() const { return wire::load<std::uint16_t>(p_, 0); }
    std::uint16_t kind() const { return wire::load<std::uint16_t>(p_, 2); }
    std::uint32_t payload_len() const { return wire::load<std::uint32_t>(p_, 4); }
    std::uint16_t version() const { return wire::load<std::uint16_t>(p_, 16); }

  private:
    explicit FeedHeader(const std::byte* p) : p_(p) {}
    const std::byte* p_;
};

// Writes a header as the client sends it: unread fields zero, version 2.
void write_header(std::span<std::byte, kFeedHeaderSize> out, std::uint16_t kind,
                  std::uint32_t payload_len, std::uint16_t version = kFeedVersion);

}  // namespace zx::api
