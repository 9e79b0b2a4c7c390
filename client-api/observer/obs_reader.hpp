#pragma once
// The observer reader's loop over a logged-in stream: headers, payloads and the three queues.

#include <memory>
#include <mutex>
#include <string>

#include "client-api/feed/records.hpp"
#include "client-api/net/tcp.hpp"
#include "common/channel.hpp"
#include "common/wakeup.hpp"

namespace zx::api {

struct ObserverQueues {
    chan::Sender<FillReport> fills;
    chan::Sender<PortfolioUpdate> holdings;
    chan::Sender<OrderAck> acks;
    // Raised after each record is queued: the consumer sleeps on it rather than on one queue.
    std::shared_ptr<Wakeup> queued;
};

// Reads messages until the stream breaks and returns why it stopped. `message_mu` is held for
// the whole of each message.
std::string read_observer_stream(const net::Socket& socket, std::mutex& message_mu,
                                 const ObserverQueues& queues);

}  // namespace zx::api
