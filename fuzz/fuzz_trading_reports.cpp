// Private report bytes of one trading connection, walked as its I/O thread does: one read's
// worth in the frame reader, each header checked by the framing, batch assembly, then delivery
// of every completed batch into the mirror, the gate and the result queues. The first byte
// picks which queues are subscribed; the rest is the stream.

#include <cstddef>
#include <cstdint>
#include <span>

#include "client-api/net/frame_reader.hpp"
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
    zx::net::FrameReader reader;
    reader.feed(std::span(reinterpret_cast<const std::byte*>(data) + 1, size - 1), now);
    for (;;) {
        auto message = reader.next(ReportFraming{});
        if (!message || !*message) break;
        auto completed = assembler.accept(**message, reader.block(), now);
        if (!completed) break;
        if (*completed && !deliver_batch(assembler.take_completed(), shared, senders, now)) break;
    }
    const auto view = shared.mirror.view();
    static_cast<void>(view);
    return 0;
}
