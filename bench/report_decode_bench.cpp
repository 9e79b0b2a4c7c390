// Private report decoding and batch assembly: one business batch of 64 reports (an order
// report, 62 partial executions, the closing account state), already received into the
// I/O thread's frame reader, cut into messages by `ReportFraming`, checked and assembled by
// `BatchAssembler::accept` and handed over by `deliver_batch` with the receipts queue
// subscribed, against a memcpy of the same message bytes in the same iteration.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/paired.hpp"
#include "client-api/net/frame_reader.hpp"
#include "client-api/trading/delivery.hpp"
#include "client-api/trading/reports.hpp"
#include "client-api/trading/server_wire.hpp"
#include "client-api/trading/shared.hpp"
#include "client-api/wire/bytes.hpp"

namespace {

namespace tr = zx::api::trading;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kUser = 42;
constexpr std::uint64_t kBook = 7;
constexpr std::size_t kBatch = 64;

// The batch's messages back to back, and where each one starts.
struct Stream {
    std::vector<std::byte> bytes;
    std::vector<std::size_t> starts;
};

Stream batch_stream() {
    Stream s;
    auto add = [&s](std::uint32_t index, tr::ReportBody body) {
        s.starts.push_back(s.bytes.size());
        tr::ReportEntry e{{.request_id = 0,
                           .account_slot = 0,
                           .batch_id = 1,
                           .batch_index = index,
                           .batch_count = kBatch},
                          std::move(body)};
        tr::append_report(s.bytes, e);
    };
    add(0, tr::OrderReport{.order_id = 9,
                           .user_id = kUser,
                           .asset_id = kBook,
                           .price = 1'000'000,
                           .status = tr::order_status::kResting,
                           .leaves_quantity = 1000});
    for (std::uint32_t i = 1; i + 1 < kBatch; ++i) {
        add(i, tr::ExecutionReport{.order_id = 9,
                                   .user_id = kUser,
                                   .asset_id = kBook,
                                   .status = tr::order_status::kPartiallyFilled,
                                   .quantity = 1,
                                   .price = 1'000'000,
                                   .leaves_quantity = 1000 - i,
                                   .cum_quantity = i});
    }
    add(kBatch - 1, tr::AccountState{.user_id = kUser, .asset_id = kBook, .cash = 5'000'000});
    s.starts.push_back(s.bytes.size());
    return s;
}

// Every batch needs a higher id than the last: rewrites it in each message's header and
// metadata.
void set_batch_id(Stream& s, std::uint64_t id) {
    for (std::size_t i = 0; i + 1 < s.starts.size(); ++i) {
        std::byte* m = s.bytes.data() + s.starts[i];
        zx::api::wire::store<std::uint64_t>(m, 8, id);
        zx::api::wire::store<std::uint64_t>(m, 24 + 16, id);
    }
}

void BM_ReportBatchVsMemcpy(benchmark::State& state) {
    Stream s = batch_stream();
    std::vector<std::byte> copy(s.bytes.size());
    tr::ConnectionScope scope{.book_id = kBook, .user_id = kUser, .connection_id = 1};
    tr::ConnectionShared shared(scope);
    shared.subscribed.set(tr::ResultQueue::Receipts, true);
    auto [out, in] = tr::make_result_queues();
    tr::BatchAssembler assembler(kUser, kBook);
    zx::net::FrameReader reader;
    std::uint64_t batch_id = 0;
    bool ok = true;

    bench::paired(
        state,
        [&] {
            while (in.receipts.try_recv().first) {
            }
            set_batch_id(s, ++batch_id);
            // As the receive would leave it: the whole batch waiting in the reader.
            reader.feed(s.bytes, Clock::now());
        },
        [&] {
            std::memcpy(copy.data(), s.bytes.data(), s.bytes.size());
            benchmark::DoNotOptimize(copy.data());
        },
        [&] {
            const auto now = Clock::now();
            for (;;) {
                auto message = reader.next(tr::ReportFraming{});
                if (!message || !*message) {
                    ok = ok && message.has_value();
                    return;
                }
                auto r = assembler.accept(**message, reader.block(), now);
                if (!r) {
                    ok = false;
                    return;
                }
                if (*r) {
                    ok = ok &&
                         deliver_batch(assembler.take_completed(), shared, out, now).has_value();
                }
            }
        });
    if (!ok) state.SkipWithError("the batch was refused");
    state.counters["entry_ns"] = state.counters["subject_us"] * 1e3 / kBatch;
    state.counters["memcpy_entry_ns"] = state.counters["baseline_us"] * 1e3 / kBatch;
    state.counters["batch_bytes"] = static_cast<double>(s.bytes.size());
}
BENCHMARK(BM_ReportBatchVsMemcpy)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
