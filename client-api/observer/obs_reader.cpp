#include "client-api/observer/obs_reader.hpp"

#include <array>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "client-api/net/stream_read.hpp"
#include "client-api/observer/obs_protocol.hpp"

namespace zx::api {
namespace {

void offer(const ObserverQueues& q, ObserverRecord&& record) {
    std::visit(
        [&q](auto&& r) {
            using T = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<T, FillReport>) {
                (void)q.fills.try_send(r);
            } else if constexpr (std::is_same_v<T, PortfolioUpdate>) {
                (void)q.holdings.try_send(r);
            } else if constexpr (std::is_same_v<T, OrderAck>) {
                (void)q.acks.try_send(r);
            }
        },
        std::move(record));
    if (q.queued) q.queued->notify();
}

}  // namespace

std::string read_observer_stream(const net::Socket& socket, std::mutex& message_mu,
                                 const ObserverQueues& q) {
    std::array<std::byte, kFeedHeaderSize> header{};
    std::vector<std::byte> payload;
    for (;;) {
        std::lock_guard lock(message_mu);
        const auto got = net::recv_exact_or_idle(socket, header);
        if (!got) return got.error().to_string();
        // A quiet service is normal between messages; a half header is dropped with it.
        if (!got->complete) continue;

        const HeaderStep step = plan_header(header);
        if (step.action == HeaderStep::Action::Skip) continue;
        if (step.action == HeaderStep::Action::TooLarge) {
            return fmt::format("announced payload of {} bytes exceeds the {} byte limit",
                               step.payload_len, kMaxObserverPayload);
        }
        payload.resize(step.payload_len);
        if (!payload.empty()) {
            const auto body = net::recv_exact_or_idle(socket, payload);
            if (!body) return body.error().to_string();
            if (!body->complete) {
                return fmt::format("payload stalled after {} of {} bytes", body->got,
                                   payload.size());
            }
        }
        offer(q, route_observer_payload(step.kind, payload));
    }
}

}  // namespace zx::api
