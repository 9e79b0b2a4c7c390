/*
 * Ties the memory of delivered batches to the lifetime of their receipts. A batch's bytes must be
 * reserved in ReceiptBudget first; the BatchReceipt built for it then carries the amount and gives
 * it back once, however often it is moved. Results travel through one channel per ResultQueue
 * value, each with its own flag in Subscriptions. make_result_queues creates the channels and
 * returns their two ends as ResultSenders and ResultReceivers.
 */
#pragma once
// What a trading connection hands its holder: per-kind result queues that are filled only
// while subscribed, validated snapshots, and batch receipts that hold a shared byte budget.

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "client-api/trading/reports.hpp"
#include "client-api/trading/scope.hpp"
#include "common/channel.hpp"
#include "common/error.hpp"

namespace zx::api::trading {

// Bytes held by a connection's unreleased receipts.
class ReceiptBudget {
  public:
    static constexpr std::uint64_t kLimit = 128ull * 1024 * 1024;

    Result<void> reserve(std::uint64_t bytes);
    // Must match an earlier successful reserve: the count is unsigned, so giving back more than is
    // held would wrap it to a huge value and make later reserves fail.
    void release(std::uint64_t bytes) { held_.fetch_sub(bytes, std::memory_order_acq_rel); }
    std::uint64_t held() const { return held_.load(std::memory_order_acquire); }

  private:
    std::atomic<std::uint64_t> held_{0};
};

// One completed batch as delivered: its reports where they were received, read in place.
// Destroying it gives its bytes back to the budget (and its receive blocks to the reader).
class BatchReceipt {
  public:
    // Reserves nothing itself: bytes must already be counted in budget, because the destructor
    // subtracts them.
    BatchReceipt(ReportRange reports, std::chrono::steady_clock::time_point completed_at,
                 const ConnectionScope& scope, std::uint64_t batch_id,
                 std::shared_ptr<ReceiptBudget> budget, std::uint64_t bytes)
        : reports_(std::move(reports)),
          completed_at_(completed_at),
          scope_(scope),
          batch_id_(batch_id),
          budget_(std::move(budget)),
          bytes_(bytes) {}
    // The moved-from receipt is left with a null budget and zero bytes, so its destructor gives
    // nothing back.
    BatchReceipt(BatchReceipt&& other) noexcept
        : reports_(std::move(other.reports_)),
          completed_at_(other.completed_at_),
          scope_(other.scope_),
          batch_id_(other.batch_id_),
          budget_(std::move(other.budget_)),
          bytes_(std::exchange(other.bytes_, 0)) {}
    BatchReceipt& operator=(BatchReceipt&& other) noexcept {
        // Without this test, self-assignment would release bytes the receipt still holds.
        if (this != &other) {
            // The old batch's bytes go back before budget_ and bytes_ are overwritten; afterwards
            // the amount would be lost and stay counted for good.
            if (budget_) budget_->release(bytes_);
            reports_ = std::move(other.reports_);
            completed_at_ = other.completed_at_;
            scope_ = other.scope_;
            batch_id_ = other.batch_id_;
            budget_ = std::move(other.budget_);
            bytes_ = std::exchange(other.bytes_, 0);
        }
        return *this;
    }
    BatchReceipt(const BatchReceipt&) = delete;
    BatchReceipt& operator=(const BatchReceipt&) = delete;
    ~BatchReceipt() {
        if (budget_) budget_->release(bytes_);
    }

    // Batch order.
    const ReportRange& reports() const { return reports_; }
    std::chrono::steady_clock::time_point completed_at() const { return completed_at_; }
    const ConnectionScope& scope() const { return scope_; }
    std::uint64_t batch_id() const { return batch_id_; }
    std::uint64_t bytes() const { return bytes_; }

  private:
    ReportRange reports_;
    std::chrono::steady_clock::time_point completed_at_;
    ConnectionScope scope_;
    std::uint64_t batch_id_;
    // Shared so that a receipt outliving its connection can still give its bytes back.
    std::shared_ptr<ReceiptBudget> budget_;
    std::uint64_t bytes_;
};

// Owns its orders in a vector, so keeping it takes nothing from the receipt budget.
struct ValidatedSnapshot {
    std::vector<SnapshotOrder> orders;  // batch order
    std::uint64_t user_id = 0;
    std::uint64_t asset_id = 0;
    std::uint64_t request_id = 0;
    std::uint32_t order_count = 0;
    std::int64_t cash = 0;
    std::int64_t frozen_cash = 0;
    std::int64_t inventory = 0;
    std::int64_t frozen_inventory = 0;
    std::uint64_t batch_id = 0;
};

struct ScopedExecution {
    ExecutionReport report;
    ConnectionScope scope;
    std::chrono::steady_clock::time_point batch_time;
};

enum class ResultQueue : std::uint8_t {
    Executions,
    ScopedExecutions,
    OrderReports,
    AccountStates,
    Snapshots,
    Rejections,
    Receipts,
};
// Sizes the flag array that ResultQueue values index (0 to 6); a new value needs this raised too,
// or its flag lies past the end.
inline constexpr std::size_t kResultQueueCount = 7;

// Which queues the holder is reading; the I/O thread delivers to no other.
class Subscriptions {
  public:
    // The release store pairs with the acquire load in get: a thread that sees the new flag also
    // sees what was written before it was set.
    void set(ResultQueue q, bool on) {
        flags_[static_cast<std::size_t>(q)].store(on, std::memory_order_release);
    }
    bool get(ResultQueue q) const {
        return flags_[static_cast<std::size_t>(q)].load(std::memory_order_acquire);
    }

  private:
    // All flags start false, so a queue stays off until set turns it on.
    std::array<std::atomic<bool>, kResultQueueCount> flags_{};
};

// make_result_queues fills this and ResultReceivers by position, so the member order must match
// there.
struct ResultSenders {
    chan::Sender<ExecutionReport> executions;
    chan::Sender<ScopedExecution> scoped_executions;
    chan::Sender<OrderReport> order_reports;
    chan::Sender<AccountState> account_states;
    chan::Sender<ValidatedSnapshot> snapshots;
    chan::Sender<RequestRejection> rejections;
    chan::Sender<BatchReceipt> receipts;
};

struct ResultReceivers {
    chan::Receiver<ExecutionReport> executions;
    chan::Receiver<ScopedExecution> scoped_executions;
    chan::Receiver<OrderReport> order_reports;
    chan::Receiver<AccountState> account_states;
    chan::Receiver<ValidatedSnapshot> snapshots;
    chan::Receiver<RequestRejection> rejections;
    chan::Receiver<BatchReceipt> receipts;
};

std::pair<ResultSenders, ResultReceivers> make_result_queues();

}  // namespace zx::api::trading
