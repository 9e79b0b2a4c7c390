#include "client-api/observer/obs_protocol.hpp"

#include <cstring>

#include "client-api/feed/bytes.hpp"
#include "client-api/feed/fill_report.hpp"
#include "client-api/feed/order_ack.hpp"
#include "client-api/feed/portfolio_update.hpp"

namespace zx::api {
namespace {

constexpr std::size_t kTokenAt = kFeedHeaderSize;
constexpr std::size_t kUserAt = kFeedHeaderSize + 32;
constexpr std::size_t kTimeAt = kFeedHeaderSize + 40;

}  // namespace

ObserverLoginBytes encode_observer_login(const ObserverLogin& login) {
    ObserverLoginBytes out{};
    write_header(std::span<std::byte, kFeedHeaderSize>(out.data(), kFeedHeaderSize),
                 kind::kObserverLogin, static_cast<std::uint32_t>(kObserverLoginSize));
    std::memcpy(out.data() + kTokenAt, login.token.data(), login.token.size());
    wire::store<std::uint64_t>(out.data(), kUserAt, login.user_id);
    wire::store<std::uint64_t>(out.data(), kTimeAt, login.ts_ns);
    return out;
}

std::optional<ObserverLogin> decode_observer_login(std::span<const std::byte> message) {
    const auto h = FeedHeader::view(message);
    if (!h || h->magic() != kFeedMagic || h->kind() != kind::kObserverLogin) return std::nullopt;
    if (h->payload_len() < kObserverLoginSize) return std::nullopt;
    if (message.size() < kObserverLoginMessageSize) return std::nullopt;
    ObserverLogin login;
    std::memcpy(login.token.data(), message.data() + kTokenAt, login.token.size());
    login.user_id = wire::load<std::uint64_t>(message.data(), kUserAt);
    login.ts_ns = wire::load<std::uint64_t>(message.data(), kTimeAt);
    return login;
}

std::uint64_t login_timestamp(std::chrono::system_clock::time_point now) {
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    if (ns < 0) return kClockBeforeEpoch;
    return static_cast<std::uint64_t>(ns);
}

HeaderStep plan_header(std::span<const std::byte, kFeedHeaderSize> header) {
    const auto h = FeedHeader::view(header);
    HeaderStep step;
    if (h->magic() != kFeedMagic) return step;
    step.kind = h->kind();
    step.payload_len = h->payload_len();
    step.action = step.payload_len > kMaxObserverPayload ? HeaderStep::Action::TooLarge
                                                         : HeaderStep::Action::ReadPayload;
    return step;
}

ObserverRecord route_observer_payload(std::uint16_t k, std::span<const std::byte> payload) {
    switch (k) {
        case kind::kFillReport:
            if (const auto v = FillReportView::view(payload)) return decode(*v);
            break;
        case kind::kPortfolioUpdate:
            if (const auto v = PortfolioUpdateView::view(payload)) return decode(*v);
            break;
        case kind::kOrderAck:
            if (const auto v = OrderAckView::view(payload)) return decode(*v);
            break;
        default:
            break;
    }
    return std::monostate{};
}

}  // namespace zx::api
