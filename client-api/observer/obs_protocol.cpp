/*
 * Turns the login into bytes and back, and received bytes into records, without touching a socket.
 * For incoming data, ObserverFraming::size first tells the frame reader how long a message is,
 * then route_observer_message decodes the whole message by its kind. A wrong magic is no error in
 * either step: it makes a header-sized message that routes to nothing.
 */
#include "client-api/observer/obs_protocol.hpp"

#include <type_traits>

#include <fmt/format.h>

namespace zx::api {

ObserverLoginBytes encode_observer_login(const ObserverLogin& login) {
    ObserverLoginBytes out = wire::encode(login);
    // The login's first field sits at offset 24, so the header fills bytes the field layout leaves
    // free.
    write_header(std::span<std::byte, kFeedHeaderSize>(out.data(), kFeedHeaderSize),
                 kind::kObserverLogin, static_cast<std::uint32_t>(kObserverLoginSize));
    return out;
}

std::optional<ObserverLogin> decode_observer_login(std::span<const std::byte> message) {
    const auto h = FeedHeader::over(message);
    if (!h || h->get<&MessageHeader::magic>() != kFeedMagic ||
        h->get<&MessageHeader::kind>() != kind::kObserverLogin) {
        return std::nullopt;
    }
    // A longer payload is accepted and its extra bytes are ignored.
    if (h->get<&MessageHeader::payload_len>() < kObserverLoginSize) return std::nullopt;
    const auto login = wire::View<ObserverLogin>::over(message);
    if (!login) return std::nullopt;
    return login->decode();
}

std::uint64_t login_timestamp(std::chrono::system_clock::time_point now) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    // A cast would turn a negative count into a huge, plausible-looking time, so one second before
    // 1970 (-1000000000 ns) gives the marker instead.
    if (ns < 0) return kClockBeforeEpoch;
    return static_cast<std::uint64_t>(ns);
}

// Needs at least a whole header in `head`, as nothing here checks its length. A payload_len of 100
// gives a frame of 124 bytes; 1048576 is still accepted and 1048577 is refused.
Result<net::FrameSize> ObserverFraming::size(std::span<const std::byte> head) const {
    const FeedHeader h(head.data());
    if (h.get<&MessageHeader::magic>() != kFeedMagic) return net::FrameSize{kHeader};
    const std::uint32_t payload_len = h.get<&MessageHeader::payload_len>();
    if (payload_len > kMaxObserverPayload) {
        return fail(fmt::format("announced payload of {} bytes exceeds the {} byte limit",
                                payload_len, kMaxObserverPayload));
    }
    return net::FrameSize{kHeader + payload_len};
}

ObserverRecord route_observer_message(std::span<const std::byte> message) {
    const auto h = FeedHeader::over(message);
    if (!h || h->get<&MessageHeader::magic>() != kFeedMagic) return std::monostate{};
    const auto payload = message.subspan(kFeedHeaderSize);
    // Keeps its default value when the kind is not in the list or the payload is too short for its
    // record.
    ObserverRecord out;
    (void)ObserverRecords::visit(ObserverRecords::find(h->get<&MessageHeader::kind>()),
                                 [&]<class T>(std::type_identity<T>) {
                                     if (const auto v = wire::View<T>::over(payload))
                                         out = v->decode();
                                 });
    return out;
}

}  // namespace zx::api
