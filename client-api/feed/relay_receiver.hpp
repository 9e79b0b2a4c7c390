#pragma once
// The relay receiver (`market-tcp`): connects to the market data relay, frames and checks its
// messages, and offers each record to the bounded queue of its kind, in place in the block it
// was received into. It reconnects on every failure and ends only when its running flag is
// cleared.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <thread>
#include <tuple>
#include <utility>

#include "client-api/feed/market_store.hpp"
#include "client-api/feed/record_queue.hpp"
#include "client-api/feed/records.hpp"
#include "client-api/feed/relay_frame.hpp"
#include "client-api/net/tcp.hpp"
#include "client-api/record/recorder.hpp"
#include "common/error.hpp"

namespace zx::api {

inline constexpr std::size_t kRelayQueueCapacity = 4096;

// One bounded queue per relay record, in the order of RelayRecords.
struct RelayQueues {
    RelayRecords::Each<RecordSender> queues;
    // Every whole frame, whatever its kind, as received.
    rec::RecordTap record{};

    template <class T>
    const RecordSender<T>& of() const {
        return std::get<RecordSender<T>>(queues);
    }
};

struct RelayQueueEnds {
    RelayRecords::Each<RecordReceiver> queues;

    template <class T>
    RecordReceiver<T>& of() {
        return std::get<RecordReceiver<T>>(queues);
    }
};

std::pair<RelayQueues, RelayQueueEnds> make_relay_queues(
    std::size_t capacity = kRelayQueueCapacity);

struct RelayTiming {
    std::chrono::milliseconds connect_timeout{250};
    std::chrono::milliseconds retry_pause{2000};
    // Also the longest the receiver goes without looking at its running flag.
    std::chrono::milliseconds receive_timeout{100};
    // How long one started read (length or message) may stay incomplete.
    std::chrono::milliseconds partial_deadline{5000};
};

// Runs the receiver on the calling thread until `running` is cleared; then `connected` is
// false and the queue ends are released.
void run_relay_receiver(const net::Address& relay, MarketStore& store,
                        const std::atomic<bool>& running, RelayQueues queues,
                        const RelayTiming& timing = {});

// Spawns the `market-tcp` thread running the receiver.
Result<std::thread> start_relay_receiver(net::Address relay, std::shared_ptr<MarketStore> store,
                                         std::shared_ptr<std::atomic<bool>> running,
                                         RelayQueues queues, RelayTiming timing = {});

}  // namespace zx::api
