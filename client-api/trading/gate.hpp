#pragma once
// The only way onto a trading connection: admission gives a command its request id, queues
// its bytes for the I/O thread and records it as pending, all under one lock.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "client-api/trading/reports.hpp"
#include "client-api/trading/wire.hpp"
#include "common/channel.hpp"
#include "common/error.hpp"

namespace zx::api::trading {

inline constexpr std::size_t kMaxPendingRequests = 8192;
inline constexpr std::size_t kCommandQueueCapacity = 8192;

using CommandBytes = std::vector<std::byte>;

struct PendingRequest {
    RequestKey key;
    std::chrono::steady_clock::time_point admitted_at;
};

struct GateCounts {
    std::uint64_t last_request_id = 0;
    std::size_t pending = 0;
    std::uint64_t submitted = 0;
    std::uint64_t resolved = 0;
};

class CommandGate {
  public:
    explicit CommandGate(std::uint64_t last_request_id = 0) : last_request_id_(last_request_id) {}

    // Admits one command: queued for writing and pending from now on. A failed `wake`
    // stops the connection but the command stays admitted.
    Result<RequestKey> admit(const Command& command, const chan::Sender<CommandBytes>& queue,
                             const std::function<Result<void>()>& wake);

    // Resolves the pending requests a completed batch answers.
    void resolve(const ReportRange& reports);

    // Refuses every later admission; the first reason given is kept.
    void stop(std::optional<std::string> reason);

    bool stopped() const { return stopped_.load(std::memory_order_acquire); }
    std::optional<std::string> stop_reason() const;
    GateCounts counts() const;

  private:
    mutable std::mutex mu_;
    std::atomic<bool> stopped_{false};
    std::optional<std::string> stop_reason_;
    std::uint64_t last_request_id_;
    std::map<std::uint64_t, PendingRequest> pending_;
    std::uint64_t submitted_ = 0;
    std::uint64_t resolved_ = 0;
};

}  // namespace zx::api::trading
