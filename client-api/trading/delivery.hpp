#pragma once
// Hands one completed batch over, all or nothing: room in every subscribed queue, the
// receipt budget, the mirror and the pending requests, then the queues in batch order.

#include <chrono>

#include "client-api/trading/reports.hpp"
#include "client-api/trading/results.hpp"
#include "client-api/trading/shared.hpp"
#include "common/error.hpp"

namespace zx::api::trading {

Result<void> deliver_batch(CompletedBatch batch, ConnectionShared& shared, const ResultSenders& out,
                           std::chrono::steady_clock::time_point now);

}  // namespace zx::api::trading
