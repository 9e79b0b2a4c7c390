#pragma once
// The observer stream's own rules: the 88-byte login, how the stream is cut into messages and
// which of them are worth queueing. Pure functions over bytes; the socket work lives in
// obs_reader and obs_client.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <variant>

#include "client-api/admin/records.hpp"
#include "client-api/feed/header.hpp"
#include "client-api/feed/records.hpp"
#include "client-api/net/frame_reader.hpp"
#include "client-api/wire/kinds.hpp"
#include "common/error.hpp"

namespace zx::api {

// The stream has no outer framing, so the header's length is all there is to trust; a
// larger announcement is treated as a broken stream rather than allocated.
inline constexpr std::uint32_t kMaxObserverPayload = 1u << 20;
// Sent in place of the time when the wall clock reads before 1970.
inline constexpr std::uint64_t kClockBeforeEpoch = 0xDEADC0DEDEADC0DEull;

// The login message after its header (offsets are the whole message's).
struct ObserverLogin {
    Bytes16 token{};
    std::uint64_t user_id = 0;
    std::uint64_t ts_ns = 0;
    bool operator==(const ObserverLogin&) const = default;
};

}  // namespace zx::api

namespace zx::api::wire {
template <>
struct Layout<ObserverLogin> {
    static constexpr std::size_t size = kFeedHeaderSize + kObserverLoginSize;
    static constexpr auto fields = std::tuple{
        Field<&ObserverLogin::token>{24, "token"},
        Field<&ObserverLogin::user_id>{56, "user_id"},
        Field<&ObserverLogin::ts_ns>{64, "ts_ns"},
    };
};
static_assert(well_formed<ObserverLogin>());
}  // namespace zx::api::wire

namespace zx::api {

inline constexpr std::size_t kObserverLoginMessageSize = wire::size_of<ObserverLogin>;
using ObserverLoginBytes = wire::Bytes<ObserverLogin>;

ObserverLoginBytes encode_observer_login(const ObserverLogin& login);
// The whole message, header included; nullopt unless magic, kind 10 and at least 64 payload
// bytes are all there.
std::optional<ObserverLogin> decode_observer_login(std::span<const std::byte> message);

std::uint64_t login_timestamp(std::chrono::system_clock::time_point now);

// The observer stream for net::FrameReader: a header and `payload_len` bytes. A header with a
// wrong magic is a message of its own, 24 bytes long, which nothing takes; a payload over the
// limit breaks the stream.
struct ObserverFraming {
    static constexpr std::size_t kHeader = kFeedHeaderSize;
    Result<net::FrameSize> size(std::span<const std::byte> head) const;
};

// The records the observer stream carries to its consumer, each to the queue of its place here.
using ObserverRecords = wire::KindList<FillReport, PortfolioUpdate, OrderAck>;
// A record worth queueing, or monostate for anything to discard.
using ObserverRecord = ObserverRecords::Variant<std::monostate>;

// One whole message, header included.
ObserverRecord route_observer_message(std::span<const std::byte> message);

}  // namespace zx::api
