#pragma once
// Private reports of a trading connection: their records, the per-report rules, and the
// assembly of reports into checked business batches. Bytes in, entries or an error out.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "common/error.hpp"

namespace zx::api::trading {

namespace report_kind {
inline constexpr std::uint16_t kExecution = 201;
inline constexpr std::uint16_t kAccountState = 203;
inline constexpr std::uint16_t kOrderReport = 207;
inline constexpr std::uint16_t kSnapshotHeader = 209;
inline constexpr std::uint16_t kSnapshotOrder = 211;
inline constexpr std::uint16_t kRequestRejection = 212;
}  // namespace report_kind

inline constexpr std::size_t kMaxReportPayload = 488;
inline constexpr std::size_t kReportMetadataSize = 32;
inline constexpr std::uint32_t kMaxBatchCount = 262'152;
inline constexpr std::uint32_t kMaxSnapshotOrders = 65'536;
// What one entry of a receipt counts against the receipt byte budget.
inline constexpr std::size_t kReportEntryBytes = 160;

namespace order_status {
inline constexpr std::uint8_t kPartiallyFilled = 1;
inline constexpr std::uint8_t kFilled = 2;
inline constexpr std::uint8_t kCancelled = 3;
inline constexpr std::uint8_t kRejected = 4;
inline constexpr std::uint8_t kSnapshotResting = 5;
inline constexpr std::uint8_t kResting = 7;
}  // namespace order_status

struct ReportMetadata {
    std::uint64_t request_id = 0;
    std::uint64_t account_slot = 0;
    std::uint64_t batch_id = 0;
    std::uint32_t batch_index = 0;
    std::uint32_t batch_count = 0;
    bool operator==(const ReportMetadata&) const = default;
};

// Bodies in wire order; the unnamed byte runs are carried along unchanged.
struct ExecutionReport {
    std::uint64_t order_id = 0;
    std::uint64_t user_id = 0;
    std::uint64_t asset_id = 0;
    std::uint8_t status = 0;
    std::uint8_t side = 0;
    std::uint8_t liquidity = 0;
    std::array<std::uint8_t, 5> carried_27{};
    std::uint64_t quantity = 0;
    std::uint64_t price = 0;
    std::uint64_t leaves_quantity = 0;
    std::array<std::uint8_t, 8> carried_56{};
    std::uint64_t ts_ns = 0;
    std::array<std::uint8_t, 8> carried_72{};
    std::uint16_t account_slot = 0;
    std::array<std::uint8_t, 14> carried_82{};
    std::uint64_t cum_quantity = 0;
    std::array<std::uint8_t, 16> carried_104{};
    bool operator==(const ExecutionReport&) const = default;
};

struct AccountState {
    std::uint64_t user_id = 0;
    std::uint64_t asset_id = 0;
    std::int64_t cash = 0;
    std::int64_t frozen_cash = 0;
    std::int64_t inventory = 0;
    std::int64_t frozen_inventory = 0;
    std::array<std::uint8_t, 8> carried_48{};
    bool operator==(const AccountState&) const = default;
};

struct OrderReport {
    std::uint64_t order_id = 0;
    std::uint64_t user_id = 0;
    std::uint64_t asset_id = 0;
    std::uint64_t price = 0;
    std::uint8_t status = 0;
    std::uint8_t side = 0;
    std::uint8_t reason = 0;
    std::array<std::uint8_t, 5> carried_35{};
    std::uint64_t leaves_quantity = 0;
    std::uint64_t cum_quantity = 0;
    std::uint64_t ts_ns = 0;
    std::uint64_t account_slot = 0;
    bool operator==(const OrderReport&) const = default;
};

struct SnapshotHeader {
    std::uint64_t user_id = 0;
    std::uint64_t asset_id = 0;
    std::uint64_t request_id = 0;
    std::uint32_t order_count = 0;
    std::array<std::uint8_t, 4> carried_28{};
    std::int64_t cash = 0;
    std::int64_t frozen_cash = 0;
    std::int64_t inventory = 0;
    std::int64_t frozen_inventory = 0;
    std::array<std::uint8_t, 8> carried_64{};
    bool operator==(const SnapshotHeader&) const = default;
};

struct SnapshotOrder {
    std::uint64_t order_id = 0;
    std::uint64_t user_id = 0;
    std::uint64_t asset_id = 0;
    std::uint64_t price = 0;
    std::uint64_t leaves_quantity = 0;
    std::uint8_t side = 0;
    std::array<std::uint8_t, 7> carried_41{};
    std::uint64_t account_slot = 0;
    std::uint64_t ts_ns = 0;
    std::uint64_t cum_quantity = 0;
    bool operator==(const SnapshotOrder&) const = default;
};

struct RequestRejection {
    std::uint64_t request_id = 0;
    std::uint64_t account_slot = 0;
    std::uint64_t user_id = 0;
    std::uint64_t asset_id = 0;
    std::array<std::uint8_t, 24> carried_32{};
    std::uint8_t code = 0;
    std::uint8_t reason = 0;
    std::array<std::uint8_t, 6> carried_58{};
    bool operator==(const RequestRejection&) const = default;
};

using ReportBody = std::variant<ExecutionReport, AccountState, OrderReport, SnapshotHeader,
                                SnapshotOrder, RequestRejection>;

// One decoded report: its metadata (with the batch position) and its body.
struct ReportEntry {
    ReportMetadata meta;
    ReportBody body;

    std::uint16_t kind() const;
    bool operator==(const ReportEntry&) const = default;
};
static_assert(sizeof(ReportEntry) <= kReportEntryBytes);

// Body bytes of each kind; nullopt for kinds that are not private reports.
std::optional<std::size_t> report_body_size(std::uint16_t kind);

// Checks a report's 24 header bytes as soon as they are there; gives the message's length.
Result<std::size_t> check_report_header(std::span<const std::byte> header);

struct CompletedBatch {
    std::uint64_t batch_id = 0;
    std::vector<ReportEntry> entries;  // arrival order
    bool snapshot = false;             // begins with a SnapshotHeader
};

// One connection's stream of reports, assembled into batches. Any error is final.
class BatchAssembler {
  public:
    using Clock = std::chrono::steady_clock;
    // Reports of each kind in a batch, by the alternative of `ReportBody` that holds them.
    using KindCounts = std::array<std::uint32_t, std::variant_size_v<ReportBody>>;

    BatchAssembler(std::uint64_t user_id, std::uint64_t book_id)
        : user_id_(user_id), book_id_(book_id) {}

    // One whole message (header and payload). Gives the batch it completed, if any.
    Result<std::optional<CompletedBatch>> accept(std::span<const std::byte> message,
                                                 Clock::time_point now);

    // When the open batch's first report arrived; nullopt when no batch is open.
    std::optional<Clock::time_point> open_since() const { return opened_at_; }
    std::uint64_t last_completed() const { return last_completed_; }

  private:
    std::uint64_t user_id_;
    std::uint64_t book_id_;
    std::uint64_t last_completed_ = 0;
    std::vector<ReportEntry> open_;
    KindCounts open_kinds_{};
    std::optional<Clock::time_point> opened_at_;
};

// The rules a complete batch must meet as a whole.
Result<void> check_batch_shape(const std::vector<ReportEntry>& entries);

}  // namespace zx::api::trading
