/*
 * Runs the receive loop: bytes go into a frame reader, whole messages come out, and each is
 * recorded raw, decoded and offered to the queue of its type. Nothing here waits for the consumer.
 * The loop ends only by returning the reason as text, be it a framing error, a receive error, a
 * stalled payload or the end of the stream.
 */
#include "client-api/observer/obs_reader.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "client-api/net/recv_some.hpp"
#include "client-api/observer/obs_protocol.hpp"
#include "common/overloaded.hpp"

namespace zx::api {
namespace {

// The result of try_send is ignored, so a record its queue does not take is lost rather than
// holding up the stream. The notify also follows discarded messages, so a wake does not prove that
// a record is waiting.
void offer(const ObserverQueues& q, ObserverRecord&& record) {
    std::visit(Overloaded{[](std::monostate) {},
                          [&q]<class T>(T& r) {
                              (void)std::get<chan::Sender<T>>(q.queues).try_send(std::move(r));
                          }},
               record);
    if (q.queued) q.queued->notify();
}

}  // namespace

std::pair<ObserverSenders, ObserverReceivers> observer_queues(std::size_t capacity) {
    std::pair<ObserverSenders, ObserverReceivers> ends;
    // The capacity applies to each queue separately, so a flood of one record type cannot use up
    // the room of another.
    ObserverRecords::for_each([&]<class T>(std::type_identity<T>) {
        auto [tx, rx] = chan::bounded<T>(capacity);
        std::get<chan::Sender<T>>(ends.first) = std::move(tx);
        std::get<chan::Receiver<T>>(ends.second) = std::move(rx);
    });
    return ends;
}

net::FrameReader observer_frame_reader() {
    net::FrameReaderOptions o;
    o.capacity = 16384;
    o.min_room = 4096;
    return net::FrameReader(o);
}

Result<bool> take_observer_message(net::FrameReader& reader, const ObserverQueues& queues) {
    auto message = reader.next(ObserverFraming{});
    if (!message) return std::unexpected(std::move(message).error());
    if (!*message) return false;
    // Recorded before routing, so the recording also holds messages that are discarded or find
    // their queue full.
    queues.record(rec::Source::ObserverMessage, **message);
    offer(queues, route_observer_message(**message));
    return true;
}

Result<void> observer_receive_timed_out(net::FrameReader& reader) {
    const auto whole = reader.expected();
    if (!whole) {
        reader.drop_pending();
        return {};
    }
    // The length is known only once the header is in, so neither subtraction goes below zero: 74
    // bytes buffered of a 124-byte message reads as 50 of 100.
    return fail(fmt::format("payload stalled after {} of {} bytes",
                            reader.buffered() - kFeedHeaderSize, *whole - kFeedHeaderSize));
}

std::string read_observer_stream(const net::Socket& socket, std::mutex& message_mu,
                                 const ObserverQueues& q) {
    net::FrameReader reader = observer_frame_reader();
    for (;;) {
        std::lock_guard lock(message_mu);
        for (;;) {
            // Asked before receiving, because one receive may have brought several messages; those
            // still buffered need no further read.
            auto taken = take_observer_message(reader, q);
            if (!taken) return taken.error().to_string();
            if (*taken) break;
            auto got = net::recv_some(socket, reader.space());
            if (!got) return got.error().to_string();
            if (got->end()) return "end of stream";
            if (got->nothing()) {
                if (auto quiet = observer_receive_timed_out(reader); !quiet) {
                    return quiet.error().to_string();
                }
                break;  // the lock is let go between messages
            }
            reader.commit(got->count, net::Clock::now());
        }
    }
}

}  // namespace zx::api
