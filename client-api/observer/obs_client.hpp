#pragma once
// The observer client: one TCP stream per call of connect, the binary login, and the detached
// reader thread `obs-client-reader` that decodes the user's fills, holdings and order
// acknowledgements into a bounded queue each (`ObserverRecords`). Nothing reconnects.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "client-api/admin/records.hpp"
#include "client-api/feed/records.hpp"
#include "client-api/observer/obs_protocol.hpp"
#include "client-api/observer/obs_reader.hpp"
#include "client-api/record/recorder.hpp"
#include "common/channel.hpp"
#include "common/error.hpp"
#include "common/wakeup.hpp"

namespace zx::api {

inline constexpr std::size_t kObserverQueueCapacity = 4096;

struct ObsClientOptions {
    std::chrono::milliseconds connect_timeout{5000};
    // How long the service may stay silent in one receive; inside a payload that ends the
    // reader, between messages it does not.
    std::chrono::milliseconds read_timeout{2000};
    std::size_t queue_capacity = kObserverQueueCapacity;
    rec::RecordTap record{};
};

class ObsClient {
  public:
    struct Shared;

    // One attempt: resolve, connect, set the receive timeout, send the login, start the reader.
    static Result<ObsClient> connect(std::string_view endpoint, const Bytes16& token,
                                     std::uint64_t user_id, const ObsClientOptions& options = {});

    ObsClient(ObsClient&&) noexcept;
    ObsClient& operator=(ObsClient&&) noexcept;
    ObsClient(const ObsClient&) = delete;
    ObsClient& operator=(const ObsClient&) = delete;
    // Shuts the stream so the reader ends soon after its owner.
    ~ObsClient();

    // The queue of one of ObserverRecords.
    template <class T>
    chan::Receiver<T>& queue() {
        return std::get<chan::Receiver<T>>(queues_);
    }

    // Why the reader stopped; nullopt while it runs. Set before the queues disconnect.
    std::optional<std::string> end_reason() const;

    // Moves on when a record was queued or the reader ended: read epoch() before looking at
    // the queues, then wait_until(that epoch, deadline) if they were empty.
    Wakeup& arrivals() { return *arrivals_; }

  private:
    using Queues = ObserverReceivers;
    ObsClient(std::shared_ptr<Shared> shared, std::shared_ptr<Wakeup> arrivals, Queues queues);

    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Wakeup> arrivals_;
    Queues queues_;
};

}  // namespace zx::api
