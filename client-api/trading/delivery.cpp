/*
 * Delivers a completed batch from the I/O thread without waiting for a slow holder to make room.
 * The checks that can refuse for lack of space come before the mirror, the gate or a queue is
 * changed, so a batch that does not fit leaves no trace in them. The queues are filled last, so a
 * holder that receives an item finds the mirror and the request counts already updated. An error
 * returned here ends the I/O loop and so the connection.
 */
#include "client-api/trading/delivery.hpp"

#include <array>
#include <cstddef>

#include "common/overloaded.hpp"

namespace zx::api::trading {
namespace {

constexpr const char* kQueueFull =
    "subscribed result queue full; connection stopped before partial batch delivery";

// Room seen here cannot shrink before the sends as long as this thread is the one sender, since
// receivers just take items out. With capacity 100 and 98 queued, a need of 3 fails because 2 >= 3
// is false.
template <class T>
bool has_room(const chan::Sender<T>& q, std::size_t need) {
    return need == 0 || q.capacity() - q.size() >= need;
}

template <class T>
Result<void> send(const chan::Sender<T>& q, T item) {
    if (auto err = q.try_send(std::move(item))) {
        return fail(*err == chan::SendError::Full ? kQueueFull : "result consumer unavailable");
    }
    return {};
}

// Expects a snapshot batch: the first report is the header and the rest are orders, so 4 reports
// give 3 orders. The batch must not be empty, because size() - 1 would wrap and there would be no
// header to read. order_count is copied from the header, not counted here.
ValidatedSnapshot snapshot_of(const CompletedBatch& batch) {
    auto it = batch.reports.begin();
    const SnapshotHeader head = (*it).body<SnapshotHeader>().decode();
    ValidatedSnapshot s;
    s.orders.reserve(batch.reports.size() - 1);
    for (++it; it != batch.reports.end(); ++it)
        s.orders.push_back((*it).body<SnapshotOrder>().decode());
    s.user_id = head.user_id;
    s.asset_id = head.asset_id;
    s.request_id = head.request_id;
    s.order_count = head.order_count;
    s.cash = head.cash;
    s.frozen_cash = head.frozen_cash;
    s.inventory = head.inventory;
    s.frozen_inventory = head.frozen_inventory;
    s.batch_id = batch.batch_id;
    return s;
}

}  // namespace

Result<void> deliver_batch(CompletedBatch batch, ConnectionShared& shared, const ResultSenders& out,
                           std::chrono::steady_clock::time_point now) {
    // Subscriptions are read once per batch. The holder may change them meanwhile, and a second
    // reading could send to a queue whose room was not checked.
    std::array<bool, kResultQueueCount> on{};
    for (std::size_t i = 0; i < kResultQueueCount; ++i)
        on[i] = shared.subscribed.get(static_cast<ResultQueue>(i));
    auto subscribed = [&](ResultQueue q) { return on[static_cast<std::size_t>(q)]; };
    // Most holders read receipts or snapshots only; then no report is looked at one by one.
    const bool per_report =
        subscribed(ResultQueue::Executions) || subscribed(ResultQueue::ScopedExecutions) ||
        subscribed(ResultQueue::OrderReports) || subscribed(ResultQueue::AccountStates) ||
        subscribed(ResultQueue::Rejections);

    const auto& n = batch.kinds;
    const std::size_t executions = n[alternative<ExecutionReport>];
    // Both execution queues get every execution, so 3 executions need 3 free places in each one
    // that is subscribed. A receipt takes one place however many reports it holds.
    const bool room =
        (!subscribed(ResultQueue::Executions) || has_room(out.executions, executions)) &&
        (!subscribed(ResultQueue::ScopedExecutions) ||
         has_room(out.scoped_executions, executions)) &&
        (!subscribed(ResultQueue::OrderReports) ||
         has_room(out.order_reports, n[alternative<OrderReport>])) &&
        (!subscribed(ResultQueue::AccountStates) ||
         has_room(out.account_states, n[alternative<AccountState>])) &&
        (!subscribed(ResultQueue::Snapshots) || has_room(out.snapshots, batch.snapshot ? 1 : 0)) &&
        (!subscribed(ResultQueue::Rejections) ||
         has_room(out.rejections, n[alternative<RequestRejection>])) &&
        (!subscribed(ResultQueue::Receipts) || has_room(out.receipts, 1));
    if (!room) return fail(kQueueFull);

    const bool receipts = subscribed(ResultQueue::Receipts);
    const std::uint64_t receipt_bytes = receipts ? batch.reports.size() * kReportEntryBytes : 0;
    if (receipts) {
        if (auto ok = shared.budget->reserve(receipt_bytes); !ok) return ok;
    }
    // A batch the mirror rejects reaches neither the gate nor a queue: the reservation is returned
    // and its requests stay pending.
    if (auto ok = shared.mirror.apply(shared.scope, batch); !ok) {
        shared.budget->release(receipt_bytes);
        return ok;
    }
    shared.gate.resolve(batch.reports);

    if (per_report) {
        for (const ReportView r : batch.reports) {
            Result<void> sent;
            (void)visit_body(
                r, Overloaded{
                       [&](wire::View<ExecutionReport> b) {
                           const ExecutionReport x = b.decode();
                           if (subscribed(ResultQueue::Executions)) sent = send(out.executions, x);
                           // Testing sent first keeps an earlier failure from being overwritten by
                           // a later success.
                           if (sent && subscribed(ResultQueue::ScopedExecutions)) {
                               sent = send(out.scoped_executions,
                                           ScopedExecution{x, shared.scope, now});
                           }
                       },
                       [&](wire::View<OrderReport> b) {
                           if (subscribed(ResultQueue::OrderReports)) {
                               sent = send(out.order_reports, b.decode());
                           }
                       },
                       [&](wire::View<AccountState> b) {
                           if (subscribed(ResultQueue::AccountStates)) {
                               sent = send(out.account_states, b.decode());
                           }
                       },
                       [&](wire::View<RequestRejection> b) {
                           if (subscribed(ResultQueue::Rejections)) {
                               sent = send(out.rejections, b.decode());
                           }
                       },
                       // A snapshot's reports travel whole, as the batch's snapshot below.
                       [](wire::View<SnapshotHeader>) {},
                       [](wire::View<SnapshotOrder>) {},
                   });
            // Room was checked above, but a consumer may have gone since. The first failed send
            // ends the delivery and gives the receipt bytes back.
            if (!sent) {
                shared.budget->release(receipt_bytes);
                return sent;
            }
        }
    }
    if (batch.snapshot && subscribed(ResultQueue::Snapshots)) {
        if (auto sent = send(out.snapshots, snapshot_of(batch)); !sent) {
            shared.budget->release(receipt_bytes);
            return sent;
        }
    }
    if (receipts) {
        // This comes last because the reports are moved away here. The receipt carries the budget
        // and its byte count, so this path does not release them itself.
        const std::uint64_t id = batch.batch_id;
        return send(out.receipts, BatchReceipt(std::move(batch.reports), now, shared.scope, id,
                                               shared.budget, receipt_bytes));
    }
    return {};
}

}  // namespace zx::api::trading
