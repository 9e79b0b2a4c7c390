/*
 * Numbers commands and tracks which are still unanswered, between the holder's side and the I/O
 * thread. admit adds an entry, resolve removes it when a report with its id arrives, and stop
 * closes admission for good; one mutex orders these changes.
 */
#include "client-api/trading/gate.hpp"

#include <limits>
#include <variant>

namespace zx::api::trading {

Result<RequestKey> CommandGate::admit(const Command& command,
                                      const chan::Sender<CommandBytes>& queue,
                                      const std::function<Result<void>()>& wake) {
    std::lock_guard lk(mu_);
    if (stopped()) return fail("connection stopped; unconfirmed commands must not be resent");
    if (pending_.size() >= kMaxPendingRequests) return fail("SDK request capacity exhausted");
    if (last_request_id_ == std::numeric_limits<std::uint64_t>::max()) {
        return fail("request ID exhausted");
    }
    // The new id is stored after the queue has taken the command: with last id 7, a full queue
    // leaves 7 in place and the next command tries 8 again.
    const std::uint64_t id = last_request_id_ + 1;

    EncodedCommand encoded = encode_command(command, id);
    if (encoded.keys.size() != 1) return fail("incorrect request count");
    const RequestKey key = encoded.keys.front();

    if (auto err = queue.try_send(std::move(encoded.bytes))) {
        return fail("SDK command queue unavailable; request not admitted",
                    *err == chan::SendError::Full ? "command queue full" : "command queue closed");
    }

    // The I/O thread may already be writing the command, but resolve waits for the lock held here,
    // so even an instant answer finds this entry.
    pending_.emplace(id, PendingRequest{key, std::chrono::steady_clock::now()});
    last_request_id_ = id;
    ++submitted_;

    if (auto woke = wake(); !woke) {
        // Set directly, since stop() would lock the mutex this function already holds.
        if (!stop_reason_)
            stop_reason_ = "wake failed after admission: " + woke.error().to_string();
        stopped_.store(true, std::memory_order_release);
    }
    return key;
}

void CommandGate::resolve(const ReportRange& reports) {
    std::lock_guard lk(mu_);
    if (pending_.empty()) return;
    // Ids start at 1, and the reports answering one request come together: only a new,
    // non-zero id can still be pending.
    std::uint64_t previous = 0;
    // For ids 5, 5, 5, 6 the map is searched twice.
    for (const ReportView r : reports) {
        const std::uint64_t id = r.request_id();
        if (id == previous) continue;
        previous = id;
        if (pending_.erase(id) > 0) ++resolved_;
    }
}

void CommandGate::stop(std::optional<std::string> reason) {
    std::lock_guard lk(mu_);
    if (reason && !stop_reason_) stop_reason_ = std::move(reason);
    stopped_.store(true, std::memory_order_release);
}

std::optional<std::string> CommandGate::stop_reason() const {
    std::lock_guard lk(mu_);
    return stop_reason_;
}

GateCounts CommandGate::counts() const {
    std::lock_guard lk(mu_);
    return GateCounts{last_request_id_, pending_.size(), submitted_, resolved_};
}

}  // namespace zx::api::trading
