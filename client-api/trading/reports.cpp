#include "client-api/trading/reports.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "client-api/feed/bytes.hpp"
#include "client-api/feed/header.hpp"
#include "client-api/trading/wire.hpp"

namespace zx::api::trading {
namespace {

using wire::load;

// Each record is its wire body byte for byte, so one memcpy moves a whole body into its
// entry; these checks keep the declarations from drifting off the wire.
template <class T>
constexpr bool same_as_wire(std::size_t wire_size) {
    return sizeof(T) == wire_size && std::is_trivially_copyable_v<T> &&
           std::has_unique_object_representations_v<T>;
}
static_assert(same_as_wire<ReportMetadata>(kReportMetadataSize));
static_assert(offsetof(ReportMetadata, account_slot) == 8 &&
              offsetof(ReportMetadata, batch_id) == 16 &&
              offsetof(ReportMetadata, batch_index) == 24 &&
              offsetof(ReportMetadata, batch_count) == 28);
static_assert(same_as_wire<ExecutionReport>(120));
static_assert(
    offsetof(ExecutionReport, user_id) == 8 && offsetof(ExecutionReport, asset_id) == 16 &&
    offsetof(ExecutionReport, status) == 24 && offsetof(ExecutionReport, side) == 25 &&
    offsetof(ExecutionReport, liquidity) == 26 && offsetof(ExecutionReport, carried_27) == 27 &&
    offsetof(ExecutionReport, quantity) == 32 && offsetof(ExecutionReport, price) == 40 &&
    offsetof(ExecutionReport, leaves_quantity) == 48 &&
    offsetof(ExecutionReport, carried_56) == 56 && offsetof(ExecutionReport, ts_ns) == 64 &&
    offsetof(ExecutionReport, carried_72) == 72 && offsetof(ExecutionReport, account_slot) == 80 &&
    offsetof(ExecutionReport, carried_82) == 82 && offsetof(ExecutionReport, cum_quantity) == 96 &&
    offsetof(ExecutionReport, carried_104) == 104);
static_assert(same_as_wire<AccountState>(56));
static_assert(offsetof(AccountState, asset_id) == 8 && offsetof(AccountState, cash) == 16 &&
              offsetof(AccountState, frozen_cash) == 24 &&
              offsetof(AccountState, inventory) == 32 &&
              offsetof(AccountState, frozen_inventory) == 40 &&
              offsetof(AccountState, carried_48) == 48);
static_assert(same_as_wire<OrderReport>(72));
static_assert(offsetof(OrderReport, user_id) == 8 && offsetof(OrderReport, asset_id) == 16 &&
              offsetof(OrderReport, price) == 24 && offsetof(OrderReport, status) == 32 &&
              offsetof(OrderReport, side) == 33 && offsetof(OrderReport, reason) == 34 &&
              offsetof(OrderReport, carried_35) == 35 &&
              offsetof(OrderReport, leaves_quantity) == 40 &&
              offsetof(OrderReport, cum_quantity) == 48 && offsetof(OrderReport, ts_ns) == 56 &&
              offsetof(OrderReport, account_slot) == 64);
static_assert(same_as_wire<SnapshotHeader>(72));
static_assert(offsetof(SnapshotHeader, asset_id) == 8 &&
              offsetof(SnapshotHeader, request_id) == 16 &&
              offsetof(SnapshotHeader, order_count) == 24 &&
              offsetof(SnapshotHeader, carried_28) == 28 && offsetof(SnapshotHeader, cash) == 32 &&
              offsetof(SnapshotHeader, frozen_cash) == 40 &&
              offsetof(SnapshotHeader, inventory) == 48 &&
              offsetof(SnapshotHeader, frozen_inventory) == 56 &&
              offsetof(SnapshotHeader, carried_64) == 64);
static_assert(same_as_wire<SnapshotOrder>(72));
static_assert(offsetof(SnapshotOrder, user_id) == 8 && offsetof(SnapshotOrder, asset_id) == 16 &&
              offsetof(SnapshotOrder, price) == 24 &&
              offsetof(SnapshotOrder, leaves_quantity) == 32 &&
              offsetof(SnapshotOrder, side) == 40 && offsetof(SnapshotOrder, carried_41) == 41 &&
              offsetof(SnapshotOrder, account_slot) == 48 && offsetof(SnapshotOrder, ts_ns) == 56 &&
              offsetof(SnapshotOrder, cum_quantity) == 64);
static_assert(same_as_wire<RequestRejection>(64));
static_assert(offsetof(RequestRejection, account_slot) == 8 &&
              offsetof(RequestRejection, user_id) == 16 &&
              offsetof(RequestRejection, asset_id) == 24 &&
              offsetof(RequestRejection, carried_32) == 32 &&
              offsetof(RequestRejection, code) == 56 && offsetof(RequestRejection, reason) == 57 &&
              offsetof(RequestRejection, carried_58) == 58);

// Whole records are copied in wire order, which only a little-endian host shares.
static_assert(std::endian::native == std::endian::little);

// Converts to the record it points at, so that the record is built in its final place
// (an entry in the batch list) by one copy from the wire and no zeroing before it.
template <class T>
struct FromWire {
    const std::byte* at;
    operator T() const {
        T r;
        std::memcpy(&r, at, sizeof r);
        return r;
    }
};

bool sum_overflows(std::uint64_t a, std::uint64_t b) {
    std::uint64_t sum;
    return __builtin_add_overflow(a, b, &sum);
}

// What a body rule compares with in the report's metadata.
struct Correlation {
    std::uint64_t request_id;
    std::uint64_t account_slot;
};

// A body's own rules, read straight from the wire; nullptr when they hold. The checks of
// one kind are combined without short cuts: each is a load or two from the same lines.
template <class T>
const char* body_rule(const std::byte* b, const Correlation& c);

template <>
const char* body_rule<ExecutionReport>(const std::byte* b, const Correlation&) {
    const auto quantity = load<std::uint64_t>(b, 32);
    const auto leaves = load<std::uint64_t>(b, 48);
    const auto cum = load<std::uint64_t>(b, 96);
    const unsigned expected_status =
        leaves == 0 ? order_status::kFilled : order_status::kPartiallyFilled;
    const bool ok = (load<std::uint64_t>(b, 0) != 0) &
                    (load<std::uint8_t>(b, 24) == expected_status) &
                    (load<std::uint8_t>(b, 25) <= 1) & (quantity >= 1) & (quantity <= cum) &
                    !sum_overflows(cum, leaves);
    return ok ? nullptr : "invalid execution quantity/status";
}

template <>
const char* body_rule<AccountState>(const std::byte*, const Correlation&) {
    return nullptr;
}

template <>
const char* body_rule<OrderReport>(const std::byte* b, const Correlation&) {
    constexpr unsigned kAllowed = 1u << order_status::kCancelled | 1u << order_status::kRejected |
                                  1u << order_status::kSnapshotResting |
                                  1u << order_status::kResting;
    const unsigned status = load<std::uint8_t>(b, 32);
    const bool ok = (load<std::uint64_t>(b, 0) != 0) & (status < 8) &
                    ((kAllowed >> (status & 7)) & 1) & (load<std::uint8_t>(b, 33) <= 1) &
                    !sum_overflows(load<std::uint64_t>(b, 48), load<std::uint64_t>(b, 40));
    return ok ? nullptr : "invalid order report";
}

template <>
const char* body_rule<SnapshotHeader>(const std::byte* b, const Correlation& c) {
    const std::int64_t any_negative = load<std::int64_t>(b, 32) | load<std::int64_t>(b, 40) |
                                      load<std::int64_t>(b, 48) | load<std::int64_t>(b, 56);
    const bool ok = (load<std::uint64_t>(b, 16) == c.request_id) &
                    (load<std::uint32_t>(b, 24) <= kMaxSnapshotOrders) & (any_negative >= 0);
    return ok ? nullptr : "invalid snapshot header";
}

template <>
const char* body_rule<SnapshotOrder>(const std::byte* b, const Correlation&) {
    const auto leaves = load<std::uint64_t>(b, 32);
    const bool ok = (load<std::uint64_t>(b, 0) != 0) & (leaves != 0) &
                    (load<std::uint8_t>(b, 40) <= 1) &
                    !sum_overflows(load<std::uint64_t>(b, 64), leaves);
    return ok ? nullptr : "invalid snapshot order";
}

template <>
const char* body_rule<RequestRejection>(const std::byte* b, const Correlation& c) {
    const unsigned code = load<std::uint8_t>(b, 56);
    const bool ok = (load<std::uint64_t>(b, 0) == c.request_id) &
                    (load<std::uint64_t>(b, 8) == c.account_slot) & (code - 1u < 4u);
    return ok ? nullptr : "invalid request rejection";
}

// The entry of a checked report, for emplacing straight into the batch list.
template <class T>
struct EntryFromWire {
    const std::byte* meta;
    operator ReportEntry() const {
        return ReportEntry{
            FromWire<ReportMetadata>{meta},
            ReportBody(std::in_place_type<T>, FromWire<T>{meta + kReportMetadataSize})};
    }
};

template <class T>
constexpr std::size_t alternative = ReportBody(std::in_place_type<T>).index();

// The rules a complete batch must meet as a whole, given how many reports of each kind it
// holds; nullptr when they hold.
const char* shape_error(const std::vector<ReportEntry>& entries,
                        const BatchAssembler::KindCounts& n) {
    if (entries.empty()) return nullptr;
    if (const auto* head = std::get_if<SnapshotHeader>(&entries.front().body)) {
        const std::size_t orders = entries.size() - 1;
        if (orders != head->order_count) return "incomplete snapshot";
        if (n[alternative<SnapshotOrder>] != orders) return "mixed snapshot payloads";
        const ReportMetadata& first = entries.front().meta;
        std::vector<std::uint64_t> ids;
        ids.reserve(orders);
        for (std::size_t i = 1; i < entries.size(); ++i) {
            if (entries[i].meta.request_id != first.request_id ||
                entries[i].meta.account_slot != first.account_slot) {
                return "duplicate/miscorrelated snapshot order";
            }
            ids.push_back(std::get<SnapshotOrder>(entries[i].body).order_id);
        }
        std::sort(ids.begin(), ids.end());
        if (std::adjacent_find(ids.begin(), ids.end()) != ids.end()) {
            return "duplicate/miscorrelated snapshot order";
        }
        return nullptr;
    }
    if (n[alternative<SnapshotHeader>] + n[alternative<SnapshotOrder>] > 0) {
        return "snapshot must begin its own batch";
    }
    if (n[alternative<ExecutionReport>] + n[alternative<OrderReport>] > 0 &&
        !std::holds_alternative<AccountState>(entries.back().body)) {
        return "missing final account state";
    }
    return nullptr;
}

// A batch's first reservation; a batch announced as larger grows as its reports arrive, so
// a count alone never commits much memory.
constexpr std::size_t kReserveLimit = 4096;

using Accepted = Result<std::optional<CompletedBatch>>;

// Out of line, so that building the error costs the accepted reports nothing.
[[gnu::cold, gnu::noinline]] Accepted refuse(const char* message) {
    return fail(message);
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
            return sizeof(ExecutionReport);
        case report_kind::kAccountState:
            return sizeof(AccountState);
        case report_kind::kOrderReport:
            return sizeof(OrderReport);
        case report_kind::kSnapshotHeader:
            return sizeof(SnapshotHeader);
        case report_kind::kSnapshotOrder:
            return sizeof(SnapshotOrder);
        case report_kind::kRequestRejection:
            return sizeof(RequestRejection);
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

Accepted BatchAssembler::accept(std::span<const std::byte> message, Clock::time_point now) {
    constexpr const char* kBadFrame = "invalid/oversized private frame";
    if (message.size() < kFeedHeaderSize) return refuse(kBadFrame);
    const std::byte* h = message.data();
    const std::uint32_t payload_len = load<std::uint32_t>(h, 4);
    if ((load<std::uint16_t>(h, 0) != kFeedMagic) |
        (load<std::uint16_t>(h, 16) != kTradingVersion) | (payload_len > kMaxReportPayload)) {
        return refuse(kBadFrame);
    }
    if (payload_len < kReportMetadataSize) return refuse("missing report metadata");
    if (message.size() != kFeedHeaderSize + payload_len) return refuse(kBadFrame);

    const std::byte* m = h + kFeedHeaderSize;
    const Correlation correlation{load<std::uint64_t>(m, 0), load<std::uint64_t>(m, 8)};
    const auto batch_id = load<std::uint64_t>(m, 16);
    const auto batch_index = load<std::uint32_t>(m, 24);
    const auto batch_count = load<std::uint32_t>(m, 28);

    const bool position_ok = (batch_id == load<std::uint64_t>(h, 8)) &
                             (batch_id > last_completed_) & (batch_count - 1u < kMaxBatchCount) &
                             (batch_index == open_.size());
    if (!position_ok) return refuse("invalid batch identity/index/count");
    if (batch_index > 0 && ((batch_id != open_.front().meta.batch_id) |
                            (batch_count != open_.front().meta.batch_count))) {
        return refuse("interleaved/incomplete business batch");
    }
    if (batch_index == 0) opened_at_ = now;

    const std::size_t body_size = payload_len - kReportMetadataSize;
    auto take = [&]<class T>(std::type_identity<T>) -> const char* {
        if (body_size != sizeof(T)) return "wrong private payload size";
        const std::byte* b = m + kReportMetadataSize;
        if (const char* broken = body_rule<T>(b, correlation)) return broken;
        if ((load<std::uint64_t>(b, offsetof(T, user_id)) != user_id_) |
            (load<std::uint64_t>(b, offsetof(T, asset_id)) != book_id_)) {
            return "private report escaped connection scope";
        }
        if (batch_index == 0) open_.reserve(std::min<std::size_t>(batch_count, kReserveLimit));
        open_.emplace_back(EntryFromWire<T>{m});
        ++open_kinds_[alternative<T>];
        return nullptr;
    };
    const char* broken = nullptr;
    switch (load<std::uint16_t>(h, 2)) {
        case report_kind::kExecution:
            broken = take(std::type_identity<ExecutionReport>{});
            break;
        case report_kind::kAccountState:
            broken = take(std::type_identity<AccountState>{});
            break;
        case report_kind::kOrderReport:
            broken = take(std::type_identity<OrderReport>{});
            break;
        case report_kind::kSnapshotHeader:
            broken = take(std::type_identity<SnapshotHeader>{});
            break;
        case report_kind::kSnapshotOrder:
            broken = take(std::type_identity<SnapshotOrder>{});
            break;
        case report_kind::kRequestRejection:
            broken = take(std::type_identity<RequestRejection>{});
            break;
        default:
            broken = "unknown private report type";
            break;
    }
    if (broken) return refuse(broken);
    if (batch_index + 1 != batch_count) return std::optional<CompletedBatch>();

    CompletedBatch done;
    done.batch_id = batch_id;
    done.entries.swap(open_);
    done.snapshot = std::holds_alternative<SnapshotHeader>(done.entries.front().body);
    const KindCounts kinds = std::exchange(open_kinds_, KindCounts{});
    if (const char* shape = shape_error(done.entries, kinds)) return refuse(shape);
    last_completed_ = done.batch_id;
    opened_at_.reset();
    return std::optional<CompletedBatch>(std::move(done));
}

Result<void> check_batch_shape(const std::vector<ReportEntry>& entries) {
    BatchAssembler::KindCounts kinds{};
    for (const auto& e : entries)
        ++kinds[e.body.index()];
    if (const char* broken = shape_error(entries, kinds)) return fail(broken);
    return {};
}

}  // namespace zx::api::trading
