#include "client-api/trading/delivery.hpp"

#include <array>
#include <cstddef>
#include <variant>

namespace zx::api::trading {
namespace {

constexpr const char* kQueueFull =
    "subscribed result queue full; connection stopped before partial batch delivery";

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

template <class T>
constexpr std::size_t alternative = ReportBody(std::in_place_type<T>).index();

ValidatedSnapshot snapshot_of(const CompletedBatch& batch) {
    const auto& head = std::get<SnapshotHeader>(batch.entries.front().body);
    ValidatedSnapshot s;
    s.orders.reserve(batch.entries.size() - 1);
    for (std::size_t i = 1; i < batch.entries.size(); ++i)
        s.orders.push_back(std::get<SnapshotOrder>(batch.entries[i].body));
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
    std::array<bool, kResultQueueCount> on{};
    for (std::size_t i = 0; i < kResultQueueCount; ++i)
        on[i] = shared.subscribed.get(static_cast<ResultQueue>(i));
    auto subscribed = [&](ResultQueue q) { return on[static_cast<std::size_t>(q)]; };
    // Most holders read receipts or snapshots only; then no report is looked at one by one.
    const bool per_report =
        subscribed(ResultQueue::Executions) || subscribed(ResultQueue::ScopedExecutions) ||
        subscribed(ResultQueue::OrderReports) || subscribed(ResultQueue::AccountStates) ||
        subscribed(ResultQueue::Rejections);

    BatchAssembler::KindCounts n{};
    if (per_report) {
        for (const auto& e : batch.entries)
            ++n[e.body.index()];
    }
    const std::size_t executions = n[alternative<ExecutionReport>];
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
    const std::uint64_t receipt_bytes = receipts ? batch.entries.size() * kReportEntryBytes : 0;
    if (receipts) {
        if (auto ok = shared.budget->reserve(receipt_bytes); !ok) return ok;
    }
    if (auto ok = shared.mirror.apply(shared.scope, batch); !ok) {
        shared.budget->release(receipt_bytes);
        return ok;
    }
    shared.gate.resolve(batch.entries);

    if (per_report) {
        for (const auto& e : batch.entries) {
            Result<void> sent;
            if (const auto* x = std::get_if<ExecutionReport>(&e.body)) {
                if (subscribed(ResultQueue::Executions)) sent = send(out.executions, *x);
                if (sent && subscribed(ResultQueue::ScopedExecutions)) {
                    sent = send(out.scoped_executions, ScopedExecution{*x, shared.scope, now});
                }
            } else if (const auto* o = std::get_if<OrderReport>(&e.body)) {
                if (subscribed(ResultQueue::OrderReports)) sent = send(out.order_reports, *o);
            } else if (const auto* a = std::get_if<AccountState>(&e.body)) {
                if (subscribed(ResultQueue::AccountStates)) sent = send(out.account_states, *a);
            } else if (const auto* r = std::get_if<RequestRejection>(&e.body)) {
                if (subscribed(ResultQueue::Rejections)) sent = send(out.rejections, *r);
            }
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
        const std::uint64_t id = batch.batch_id;
        return send(out.receipts, BatchReceipt(std::move(batch.entries), now, shared.scope, id,
                                               shared.budget, receipt_bytes));
    }
    return {};
}

}  // namespace zx::api::trading
