#include "client-api/trading/reports.hpp"

#include <cstring>
#include <limits>
#include <set>

#include "client-api/feed/bytes.hpp"
#include "client-api/feed/header.hpp"
#include "client-api/trading/wire.hpp"

namespace zx::api::trading {
namespace {

using wire::load;

template <std::size_t N>
std::array<std::uint8_t, N> carried(const std::byte* p, std::size_t offset) {
    std::array<std::uint8_t, N> out{};
    std::memcpy(out.data(), p + offset, N);
    return out;
}

bool sum_fits(std::uint64_t a, std::uint64_t b) {
    return a <= std::numeric_limits<std::uint64_t>::max() - b;
}

bool valid_side(std::uint8_t side) {
    return side <= 1;
}

ExecutionReport read_execution(const std::byte* p) {
    ExecutionReport r;
    r.order_id = load<std::uint64_t>(p, 0);
    r.user_id = load<std::uint64_t>(p, 8);
    r.asset_id = load<std::uint64_t>(p, 16);
    r.status = load<std::uint8_t>(p, 24);
    r.side = load<std::uint8_t>(p, 25);
    r.liquidity = load<std::uint8_t>(p, 26);
    r.carried_27 = carried<5>(p, 27);
    r.quantity = load<std::uint64_t>(p, 32);
    r.price = load<std::uint64_t>(p, 40);
    r.leaves_quantity = load<std::uint64_t>(p, 48);
    r.carried_56 = carried<8>(p, 56);
    r.ts_ns = load<std::uint64_t>(p, 64);
    r.carried_72 = carried<8>(p, 72);
    r.account_slot = load<std::uint16_t>(p, 80);
    r.carried_82 = carried<14>(p, 82);
    r.cum_quantity = load<std::uint64_t>(p, 96);
    r.carried_104 = carried<16>(p, 104);
    return r;
}

AccountState read_account(const std::byte* p) {
    AccountState r;
    r.user_id = load<std::uint64_t>(p, 0);
    r.asset_id = load<std::uint64_t>(p, 8);
    r.cash = load<std::int64_t>(p, 16);
    r.frozen_cash = load<std::int64_t>(p, 24);
    r.inventory = load<std::int64_t>(p, 32);
    r.frozen_inventory = load<std::int64_t>(p, 40);
    r.carried_48 = carried<8>(p, 48);
    return r;
}

OrderReport read_order(const std::byte* p) {
    OrderReport r;
    r.order_id = load<std::uint64_t>(p, 0);
    r.user_id = load<std::uint64_t>(p, 8);
    r.asset_id = load<std::uint64_t>(p, 16);
    r.price = load<std::uint64_t>(p, 24);
    r.status = load<std::uint8_t>(p, 32);
    r.side = load<std::uint8_t>(p, 33);
    r.reason = load<std::uint8_t>(p, 34);
    r.carried_35 = carried<5>(p, 35);
    r.leaves_quantity = load<std::uint64_t>(p, 40);
    r.cum_quantity = load<std::uint64_t>(p, 48);
    r.ts_ns = load<std::uint64_t>(p, 56);
    r.account_slot = load<std::uint64_t>(p, 64);
    return r;
}

SnapshotHeader read_snapshot_header(const std::byte* p) {
    SnapshotHeader r;
    r.user_id = load<std::uint64_t>(p, 0);
    r.asset_id = load<std::uint64_t>(p, 8);
    r.request_id = load<std::uint64_t>(p, 16);
    r.order_count = load<std::uint32_t>(p, 24);
    r.carried_28 = carried<4>(p, 28);
    r.cash = load<std::int64_t>(p, 32);
    r.frozen_cash = load<std::int64_t>(p, 40);
    r.inventory = load<std::int64_t>(p, 48);
    r.frozen_inventory = load<std::int64_t>(p, 56);
    r.carried_64 = carried<8>(p, 64);
    return r;
}

SnapshotOrder read_snapshot_order(const std::byte* p) {
    SnapshotOrder r;
    r.order_id = load<std::uint64_t>(p, 0);
    r.user_id = load<std::uint64_t>(p, 8);
    r.asset_id = load<std::uint64_t>(p, 16);
    r.price = load<std::uint64_t>(p, 24);
    r.leaves_quantity = load<std::uint64_t>(p, 32);
    r.side = load<std::uint8_t>(p, 40);
    r.carried_41 = carried<7>(p, 41);
    r.account_slot = load<std::uint64_t>(p, 48);
    r.ts_ns = load<std::uint64_t>(p, 56);
    r.cum_quantity = load<std::uint64_t>(p, 64);
    return r;
}

RequestRejection read_rejection(const std::byte* p) {
    RequestRejection r;
    r.request_id = load<std::uint64_t>(p, 0);
    r.account_slot = load<std::uint64_t>(p, 8);
    r.user_id = load<std::uint64_t>(p, 16);
    r.asset_id = load<std::uint64_t>(p, 24);
    r.carried_32 = carried<24>(p, 32);
    r.code = load<std::uint8_t>(p, 56);
    r.reason = load<std::uint8_t>(p, 57);
    r.carried_58 = carried<6>(p, 58);
    return r;
}

// The body's own rules; nullopt when they hold.
std::optional<const char*> body_rule(const ReportBody& body, const ReportMetadata& meta) {
    struct Check {
        const ReportMetadata& meta;
        std::optional<const char*> operator()(const ExecutionReport& r) const {
            const std::uint8_t expected_status =
                r.leaves_quantity == 0 ? order_status::kFilled : order_status::kPartiallyFilled;
            const bool ok = r.order_id != 0 && r.status == expected_status && valid_side(r.side) &&
                            r.quantity >= 1 && r.quantity <= r.cum_quantity &&
                            sum_fits(r.cum_quantity, r.leaves_quantity);
            if (ok) return std::nullopt;
            return "invalid execution quantity/status";
        }
        std::optional<const char*> operator()(const AccountState&) const { return std::nullopt; }
        std::optional<const char*> operator()(const OrderReport& r) const {
            const bool status_ok =
                r.status == order_status::kCancelled || r.status == order_status::kRejected ||
                r.status == order_status::kSnapshotResting || r.status == order_status::kResting;
            const bool ok = r.order_id != 0 && status_ok && valid_side(r.side) &&
                            sum_fits(r.cum_quantity, r.leaves_quantity);
            if (ok) return std::nullopt;
            return "invalid order report";
        }
        std::optional<const char*> operator()(const SnapshotHeader& r) const {
            const bool ok = r.request_id == meta.request_id &&
                            r.order_count <= kMaxSnapshotOrders && r.cash >= 0 &&
                            r.frozen_cash >= 0 && r.inventory >= 0 && r.frozen_inventory >= 0;
            if (ok) return std::nullopt;
            return "invalid snapshot header";
        }
        std::optional<const char*> operator()(const SnapshotOrder& r) const {
            const bool ok = r.order_id != 0 && r.leaves_quantity != 0 && valid_side(r.side) &&
                            sum_fits(r.cum_quantity, r.leaves_quantity);
            if (ok) return std::nullopt;
            return "invalid snapshot order";
        }
        std::optional<const char*> operator()(const RequestRejection& r) const {
            const bool ok = r.request_id == meta.request_id &&
                            r.account_slot == meta.account_slot && r.code >= 1 && r.code <= 4;
            if (ok) return std::nullopt;
            return "invalid request rejection";
        }
    };
    return std::visit(Check{meta}, body);
}

std::pair<std::uint64_t, std::uint64_t> user_and_asset(const ReportBody& body) {
    return std::visit([](const auto& r) { return std::pair{r.user_id, r.asset_id}; }, body);
}

}  // namespace

std::uint16_t ReportEntry::kind() const {
    static constexpr std::uint16_t kKinds[] = {
        report_kind::kExecution,      report_kind::kAccountState,  report_kind::kOrderReport,
        report_kind::kSnapshotHeader, report_kind::kSnapshotOrder, report_kind::kRequestRejection,
    };
    return kKinds[body.index()];
}

std::optional<std::size_t> report_body_size(std::uint16_t kind) {
    switch (kind) {
        case report_kind::kExecution:
            return 120;
        case report_kind::kAccountState:
            return 56;
        case report_kind::kOrderReport:
        case report_kind::kSnapshotHeader:
        case report_kind::kSnapshotOrder:
            return 72;
        case report_kind::kRequestRejection:
            return 64;
        default:
            return std::nullopt;
    }
}

Result<std::size_t> check_report_header(std::span<const std::byte> header) {
    const auto h = FeedHeader::view(header);
    if (!h || h->magic() != kFeedMagic || h->version() != kTradingVersion ||
        h->payload_len() > kMaxReportPayload) {
        return fail("invalid/oversized private frame");
    }
    if (h->payload_len() < kReportMetadataSize) return fail("missing report metadata");
    return kFeedHeaderSize + h->payload_len();
}

Result<std::optional<CompletedBatch>> BatchAssembler::accept(std::span<const std::byte> message,
                                                             Clock::time_point now) {
    const auto total = check_report_header(message);
    if (!total) return std::unexpected(total.error());
    if (message.size() != *total) return fail("invalid/oversized private frame");

    const std::byte* h = message.data();
    const std::byte* m = h + kFeedHeaderSize;
    ReportMetadata meta;
    meta.request_id = load<std::uint64_t>(m, 0);
    meta.account_slot = load<std::uint64_t>(m, 8);
    meta.batch_id = load<std::uint64_t>(m, 16);
    meta.batch_index = load<std::uint32_t>(m, 24);
    meta.batch_count = load<std::uint32_t>(m, 28);

    const bool position_ok = meta.batch_id == load<std::uint64_t>(h, 8) &&
                             meta.batch_id > last_completed_ && meta.batch_count >= 1 &&
                             meta.batch_count <= kMaxBatchCount && meta.batch_index == open_.size();
    if (!position_ok) return fail("invalid batch identity/index/count");
    if (meta.batch_index > 0 && (meta.batch_id != open_.front().meta.batch_id ||
                                 meta.batch_count != open_.front().meta.batch_count)) {
        return fail("interleaved/incomplete business batch");
    }
    if (meta.batch_index == 0) opened_at_ = now;

    const std::uint16_t k = load<std::uint16_t>(h, 2);
    const auto body_size = report_body_size(k);
    if (!body_size) return fail("unknown private report type");
    const std::size_t payload_len = *total - kFeedHeaderSize;
    if (payload_len - kReportMetadataSize != *body_size) return fail("wrong private payload size");

    const std::byte* b = m + kReportMetadataSize;
    ReportEntry entry{meta, AccountState{}};
    switch (k) {
        case report_kind::kExecution:
            entry.body = read_execution(b);
            break;
        case report_kind::kAccountState:
            entry.body = read_account(b);
            break;
        case report_kind::kOrderReport:
            entry.body = read_order(b);
            break;
        case report_kind::kSnapshotHeader:
            entry.body = read_snapshot_header(b);
            break;
        case report_kind::kSnapshotOrder:
            entry.body = read_snapshot_order(b);
            break;
        default:
            entry.body = read_rejection(b);
            break;
    }
    if (const auto broken = body_rule(entry.body, meta)) return fail(*broken);
    if (user_and_asset(entry.body) != std::pair{user_id_, book_id_}) {
        return fail("private report escaped connection scope");
    }

    open_.push_back(std::move(entry));
    if (meta.batch_index + 1 != meta.batch_count) return std::optional<CompletedBatch>();

    CompletedBatch done;
    done.batch_id = meta.batch_id;
    done.entries.swap(open_);
    done.snapshot = std::holds_alternative<SnapshotHeader>(done.entries.front().body);
    if (auto shape = check_batch_shape(done.entries); !shape) {
        return std::unexpected(shape.error());
    }
    last_completed_ = done.batch_id;
    opened_at_.reset();
    return std::optional<CompletedBatch>(std::move(done));
}

Result<void> check_batch_shape(const std::vector<ReportEntry>& entries) {
    if (entries.empty()) return {};
    if (const auto* head = std::get_if<SnapshotHeader>(&entries.front().body)) {
        if (entries.size() - 1 != head->order_count) return fail("incomplete snapshot");
        for (std::size_t i = 1; i < entries.size(); ++i) {
            if (!std::holds_alternative<SnapshotOrder>(entries[i].body)) {
                return fail("mixed snapshot payloads");
            }
        }
        const ReportMetadata& first = entries.front().meta;
        std::set<std::uint64_t> seen;
        for (std::size_t i = 1; i < entries.size(); ++i) {
            const auto& order = std::get<SnapshotOrder>(entries[i].body);
            const bool ok = entries[i].meta.request_id == first.request_id &&
                            entries[i].meta.account_slot == first.account_slot &&
                            seen.insert(order.order_id).second;
            if (!ok) return fail("duplicate/miscorrelated snapshot order");
        }
        return {};
    }
    bool order_activity = false;
    for (const auto& e : entries) {
        if (std::holds_alternative<SnapshotHeader>(e.body) ||
            std::holds_alternative<SnapshotOrder>(e.body)) {
            return fail("snapshot must begin its own batch");
        }
        order_activity = order_activity || std::holds_alternative<ExecutionReport>(e.body) ||
                         std::holds_alternative<OrderReport>(e.body);
    }
    if (order_activity && !std::holds_alternative<AccountState>(entries.back().body)) {
        return fail("missing final account state");
    }
    return {};
}

}  // namespace zx::api::trading
