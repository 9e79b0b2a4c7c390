#pragma once
// The observer stream's own rules: the 88-byte login and what the reader does with each
// header and payload. Pure functions over bytes; the socket work lives in obs_client.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>

#include "client-api/admin/records.hpp"
#include "client-api/feed/header.hpp"
#include "client-api/feed/records.hpp"

namespace zx::api {

inline constexpr std::size_t kObserverLoginMessageSize = kFeedHeaderSize + kObserverLoginSize;
// The stream has no outer framing, so the header's length is all there is to trust; a
// larger announcement is treated as a broken stream rather than allocated.
inline constexpr std::uint32_t kMaxObserverPayload = 1u << 20;
// Sent in place of the time when the wall clock reads before 1970.
inline constexpr std::uint64_t kClockBeforeEpoch = 0xDEADC0DEDEADC0DEull;

using ObserverLoginBytes = std::array<std::byte, kObserverLoginMessageSize>;

struct ObserverLogin {
    Bytes16 token{};
    std::uint64_t user_id = 0;
    std::uint64_t ts_ns = 0;
    bool operator==(const ObserverLogin&) const = default;
};

ObserverLoginBytes encode_observer_login(const ObserverLogin& login);
// The whole message, header included; nullopt unless magic, kind 10 and at least 64 payload
// bytes are all there.
std::optional<ObserverLogin> decode_observer_login(std::span<const std::byte> message);

std::uint64_t login_timestamp(std::chrono::system_clock::time_point now);

// What the reader does after one 24-byte header.
struct HeaderStep {
    enum class Action : std::uint8_t { Skip, ReadPayload, TooLarge };
    Action action = Action::Skip;
    std::uint16_t kind = 0;
    std::uint32_t payload_len = 0;
};

HeaderStep plan_header(std::span<const std::byte, kFeedHeaderSize> header);

// A record worth queueing, or monostate for anything to discard.
using ObserverRecord = std::variant<std::monostate, FillReport, PortfolioUpdate, OrderAck>;

ObserverRecord route_observer_payload(std::uint16_t kind, std::span<const std::byte> payload);

}  // namespace zx::api
