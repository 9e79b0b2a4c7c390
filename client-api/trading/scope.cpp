/*
 * Gives out connection numbers from one atomic counter, failing at its last value instead of
 * wrapping round.
 */
#include "client-api/trading/scope.hpp"

#include <limits>

namespace zx::api::trading {

Result<std::uint64_t> ConnectionIds::take() {
    std::uint64_t current = next_.load(std::memory_order_relaxed);
    do {
        if (current == std::numeric_limits<std::uint64_t>::max()) {
            return fail("connection identity exhausted");
        }
    } while (!next_.compare_exchange_weak(current, current + 1, std::memory_order_relaxed));
    return current;
}

ConnectionIds& process_connection_ids() {
    // Starting at 1 leaves out 0, the default connection_id of a ConnectionScope.
    static ConnectionIds ids(1);
    return ids;
}

}  // namespace zx::api::trading
