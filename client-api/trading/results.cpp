/*
 * Counts receipt bytes against a fixed limit with a lock-free loop, and builds the bounded
 * channels that carry results, split into a sending and a receiving half.
 */
#include "client-api/trading/results.hpp"

namespace zx::api::trading {

Result<void> ReceiptBudget::reserve(std::uint64_t bytes) {
    std::uint64_t current = held_.load(std::memory_order_acquire);
    do {
        // Testing bytes first keeps kLimit - bytes from wrapping. With 100 MiB held, 28 MiB is
        // accepted (128 exactly) and 29 MiB refused. A failed exchange reloads current, so the
        // limit is tested again.
        if (bytes > kLimit || current > kLimit - bytes) {
            return fail("receipt byte budget exhausted; consumer must release retained receipts");
        }
    } while (!held_.compare_exchange_weak(current, current + bytes, std::memory_order_acq_rel));
    return {};
}

std::pair<ResultSenders, ResultReceivers> make_result_queues() {
    auto [ex_tx, ex_rx] = chan::bounded<ExecutionReport>(65'536);
    auto [sx_tx, sx_rx] = chan::bounded<ScopedExecution>(65'536);
    auto [or_tx, or_rx] = chan::bounded<OrderReport>(65'536);
    auto [ac_tx, ac_rx] = chan::bounded<AccountState>(65'536);
    auto [sn_tx, sn_rx] = chan::bounded<ValidatedSnapshot>(4);
    auto [rj_tx, rj_rx] = chan::bounded<RequestRejection>(8'192);
    // Count and bytes are capped apart: 64 receipts averaging 2 MiB already reach the 128 MiB
    // budget.
    auto [rc_tx, rc_rx] = chan::bounded<BatchReceipt>(64);
    return {
        ResultSenders{std::move(ex_tx), std::move(sx_tx), std::move(or_tx), std::move(ac_tx),
                      std::move(sn_tx), std::move(rj_tx), std::move(rc_tx)},
        ResultReceivers{std::move(ex_rx), std::move(sx_rx), std::move(or_rx), std::move(ac_rx),
                        std::move(sn_rx), std::move(rj_rx), std::move(rc_rx)},
    };
}

}  // namespace zx::api::trading
