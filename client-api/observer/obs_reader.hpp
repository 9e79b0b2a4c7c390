#pragma once
// The observer reader's loop over a logged-in stream: messages in, records to their queues.

#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "client-api/feed/records.hpp"
#include "client-api/net/frame_reader.hpp"
#include "client-api/net/tcp.hpp"
#include "client-api/observer/obs_protocol.hpp"
#include "client-api/record/recorder.hpp"
#include "common/channel.hpp"
#include "common/error.hpp"
#include "common/wakeup.hpp"

namespace zx::api {

// One bounded queue per observer record, in the order of ObserverRecords.
using ObserverSenders = ObserverRecords::Each<chan::Sender>;
using ObserverReceivers = ObserverRecords::Each<chan::Receiver>;
std::pair<ObserverSenders, ObserverReceivers> observer_queues(std::size_t capacity);

struct ObserverQueues {
    ObserverSenders queues;
    // Raised after each record is queued: the consumer sleeps on it rather than on one queue.
    std::shared_ptr<Wakeup> queued;
    // Every whole message, header included, as received.
    rec::RecordTap record{};
};

// The reader the observer stream needs: a block grows to the largest announced message.
net::FrameReader observer_frame_reader();

// Takes the next whole message from `reader` and offers its record, if any, to its queue.
// False while the message is incomplete; an error when the stream cannot go on.
Result<bool> take_observer_message(net::FrameReader& reader, const ObserverQueues& queues);

// A receive that gave nothing: inside a header the partial header is dropped (the service may
// stay quiet between messages); inside a payload the stream has stalled and cannot go on.
Result<void> observer_receive_timed_out(net::FrameReader& reader);

// Reads messages until the stream breaks and returns why it stopped. `message_mu` is held for
// the whole of each message.
std::string read_observer_stream(const net::Socket& socket, std::mutex& message_mu,
                                 const ObserverQueues& queues);

}  // namespace zx::api
