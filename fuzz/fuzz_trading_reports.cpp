// Private report bytes of one trading connection, walked as its I/O thread does: header check,
// batch assembly, then delivery of every completed batch into the mirror, the gate and the
// result queues. The first byte picks which queues are subscribed; the rest is the stream.

#include <cstddef>
#include <cstdint>
#include <span>

#include "client-api/feed/header.hpp"
#include "client-api/trading/delivery.hpp"
#include "client-api/trading/reports.hpp"
#include "client-api/trading/results.hpp"
#include "client-api/trading/shared.hpp"

namespace {

using namespace zx::api;
using namespace zx::api::trading;

// The connection the seed corpus writes its reports for.
constexpr std::uint64_t kUser = 7;
constexpr std::uint64_t kBook = 1;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    ConnectionScope scope;
    scope.runtime_id = 1;
    scope.book_id = kBook;
    scope.user_id = kUser;
    scope.connection_id = 1;
    ConnectionShared shared(scope);
    for (std::size_t q = 0; q < kResultQueueCount; ++q)
        shared.subscribed.set(static_cast<ResultQueue>(q), (data[0] >> q) & 1u);
    auto [senders, receivers] = make_result_queues();

    BatchAssembler assembler(kUser, kBook);
    const auto now = BatchAssembler::Clock::now();
    std::span<const std::byte> rest(reinterpret_cast<const std::byte*>(data) + 1, size - 1);
    while (rest.size() >= kFeedHeaderSize) {
        const auto total = check_report_header(rest);
        if (!total) break;
        if (rest.size() < *total) break;
        auto batch = assembler.accept(rest.first(*total), now);
        rest = rest.subspan(*total);
        if (!batch) break;
        if (*batch && !deliver_batch(std::move(**batch), shared, senders, now)) break;
    }
    const auto view = shared.mirror.view();
    static_cast<void>(view);
    return 0;
}
