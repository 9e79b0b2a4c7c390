#pragma once
// Private reports of a trading connection: their records and wire layouts, the per-report
// rules, and the assembly of reports into checked business batches. A checked report is read
// in place where it was received; bytes in, views of them or an error out.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "client-api/feed/header.hpp"
#include "client-api/net/byte_block.hpp"
#include "client-api/net/frame_reader.hpp"
#include "client-api/wire/kinds.hpp"
#include "client-api/wire/layout.hpp"
#include "common/error.hpp"

namespace zx::api::trading {

// Every message of a trading connection, both ways, carries this header version.
inline constexpr std::uint16_t kTradingVersion = 3;

inline constexpr std::size_t kMaxReportPayload = 488;
inline constexpr std::size_t kReportMetadataSize = 32;
inline constexpr std::uint32_t kMaxBatchCount = 262'152;
inline constexpr std::uint32_t kMaxSnapshotOrders = 65'536;
// What one report of a receipt counts against the receipt byte budget.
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

// Bodies; the unnamed byte runs are carried along unchanged.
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

}  // namespace zx::api::trading

namespace zx::api::wire {

template <>
struct Layout<trading::ReportMetadata> {
    using R = trading::ReportMetadata;
    static constexpr std::size_t size = trading::kReportMetadataSize;
    static constexpr auto fields = std::tuple{
        Field<&R::request_id>{0, "request_id"},    Field<&R::account_slot>{8, "account_slot"},
        Field<&R::batch_id>{16, "batch_id"},       Field<&R::batch_index>{24, "batch_index"},
        Field<&R::batch_count>{28, "batch_count"},
    };
};

// Three bodies are the feed's records with more read: the same kind, the shared fields where the
// feed's tables put them (`same_as`), and the bytes the feed leaves unread carried along.
template <>
struct Layout<trading::ExecutionReport> {
    using R = trading::ExecutionReport;
    using F = FillReport;
    static constexpr std::uint16_t kind = kind_of<F>;
    static constexpr std::size_t size = 120;
    static constexpr auto fields = std::tuple{
        Field<&R::order_id>{0, "order_id"},
        same_as<&R::user_id, &F::user_id>(),
        same_as<&R::asset_id, &F::asset_id>(),
        Field<&R::status>{24, "status"},
        same_as<&R::side, &F::side>(),
        same_as<&R::liquidity, &F::liquidity>(),
        Field<&R::carried_27>{27, "carried_27"},
        same_as<&R::quantity, &F::quantity>(),
        same_as<&R::price, &F::price>(),
        Field<&R::leaves_quantity>{48, "leaves_quantity"},
        Field<&R::carried_56>{56, "carried_56"},
        same_as<&R::ts_ns, &F::ts_ns>(),
        Field<&R::carried_72>{72, "carried_72"},
        same_as<&R::account_slot, &F::account_slot>(),
        Field<&R::carried_82>{82, "carried_82"},
        Field<&R::cum_quantity>{96, "cum_quantity"},
        Field<&R::carried_104>{104, "carried_104"},
    };
};

template <>
struct Layout<trading::AccountState> {
    using R = trading::AccountState;
    using P = PortfolioUpdate;
    static constexpr std::uint16_t kind = kind_of<P>;
    static constexpr std::size_t size = size_of<P>;
    static constexpr auto fields = std::tuple{
        same_as<&R::user_id, &P::user_id>(),
        same_as<&R::asset_id, &P::asset_id>(),
        same_as<&R::cash, &P::cash>(),
        same_as<&R::frozen_cash, &P::frozen_cash>(),
        same_as<&R::inventory, &P::inventory>(),
        same_as<&R::frozen_inventory, &P::frozen_inventory>(),
        Field<&R::carried_48>{48, "carried_48"},
    };
};

template <>
struct Layout<trading::OrderReport> {
    using R = trading::OrderReport;
    using A = OrderAck;
    static constexpr std::uint16_t kind = kind_of<A>;
    static constexpr std::size_t size = size_of<A>;
    static constexpr auto fields = std::tuple{
        same_as<&R::order_id, &A::order_id>(),
        Field<&R::user_id>{8, "user_id"},
        same_as<&R::asset_id, &A::asset_id>(),
        Field<&R::price>{24, "price"},
        same_as<&R::status, &A::status>(),
        Field<&R::side>{33, "side"},
        same_as<&R::reason, &A::reason>(),
        Field<&R::carried_35>{35, "carried_35"},
        Field<&R::leaves_quantity>{40, "leaves_quantity"},
        Field<&R::cum_quantity>{48, "cum_quantity"},
        Field<&R::ts_ns>{56, "ts_ns"},
        Field<&R::account_slot>{64, "account_slot"},
    };
};

static_assert(begins_with<trading::ExecutionReport, FillReport>() &&
              begins_with<trading::AccountState, PortfolioUpdate>() &&
              begins_with<trading::OrderReport, OrderAck>());

template <>
struct Layout<trading::SnapshotHeader> {
    using R = trading::SnapshotHeader;
    static constexpr std::uint16_t kind = 209;
    static constexpr std::size_t size = 72;
    static constexpr auto fields = std::tuple{
        Field<&R::user_id>{0, "user_id"},
        Field<&R::asset_id>{8, "asset_id"},
        Field<&R::request_id>{16, "request_id"},
        Field<&R::order_count>{24, "order_count"},
        Field<&R::carried_28>{28, "carried_28"},
        Field<&R::cash>{32, "cash"},
        Field<&R::frozen_cash>{40, "frozen_cash"},
        Field<&R::inventory>{48, "inventory"},
        Field<&R::frozen_inventory>{56, "frozen_inventory"},
        Field<&R::carried_64>{64, "carried_64"},
    };
};

template <>
struct Layout<trading::SnapshotOrder> {
    using R = trading::SnapshotOrder;
    static constexpr std::uint16_t kind = 211;
    static constexpr std::size_t size = 72;
    static constexpr auto fields = std::tuple{
        Field<&R::order_id>{0, "order_id"},
        Field<&R::user_id>{8, "user_id"},
        Field<&R::asset_id>{16, "asset_id"},
        Field<&R::price>{24, "price"},
        Field<&R::leaves_quantity>{32, "leaves_quantity"},
        Field<&R::side>{40, "side"},
        Field<&R::carried_41>{41, "carried_41"},
        Field<&R::account_slot>{48, "account_slot"},
        Field<&R::ts_ns>{56, "ts_ns"},
        Field<&R::cum_quantity>{64, "cum_quantity"},
    };
};

template <>
struct Layout<trading::RequestRejection> {
    using R = trading::RequestRejection;
    static constexpr std::uint16_t kind = 212;
    static constexpr std::size_t size = 64;
    static constexpr auto fields = std::tuple{
        Field<&R::request_id>{0, "request_id"},  Field<&R::account_slot>{8, "account_slot"},
        Field<&R::user_id>{16, "user_id"},       Field<&R::asset_id>{24, "asset_id"},
        Field<&R::carried_32>{32, "carried_32"}, Field<&R::code>{56, "code"},
        Field<&R::reason>{57, "reason"},         Field<&R::carried_58>{58, "carried_58"},
    };
};

// Private reports carry every byte they receive.
static_assert(covers_every_byte<trading::ReportMetadata>() &&
              covers_every_byte<trading::ExecutionReport>() &&
              covers_every_byte<trading::AccountState>() &&
              covers_every_byte<trading::OrderReport>() &&
              covers_every_byte<trading::SnapshotHeader>() &&
              covers_every_byte<trading::SnapshotOrder>() &&
              covers_every_byte<trading::RequestRejection>());

}  // namespace zx::api::wire

namespace zx::api::trading {

// The one list of private reports. Each body's layout table carries its kind; sizes, decoding,
// validation, delivery, the mirror and the fuzz seeds all come from this list, and dispatch
// (`visit_body`) needs a case for every kind in it.
using ReportBody = std::variant<ExecutionReport, AccountState, OrderReport, SnapshotHeader,
                                SnapshotOrder, RequestRejection>;
using Reports = wire::KindListOf<ReportBody>::type;
inline constexpr std::size_t kReportKinds = Reports::count;

// A body's place in ReportBody.
template <class T>
inline constexpr std::size_t alternative = Reports::index_of<T>;
using wire::kind_of;

// One report as values: its metadata and its body. What writers take and `decode` gives.
struct ReportEntry {
    ReportMetadata meta;
    ReportBody body;

    std::uint16_t kind() const { return Reports::kinds[body.index()]; }
    bool operator==(const ReportEntry&) const = default;
};

// Body bytes of each kind; nullopt for kinds that are not private reports.
std::optional<std::size_t> report_body_size(std::uint16_t kind);

// Refusals of a report header, built out of line.
[[gnu::cold]] Error bad_report_header(bool missing_metadata);

// The report stream for net::FrameReader: each header checked as soon as its 24 bytes are
// in (magic, version 3, a payload of 32 to 488 bytes).
struct ReportFraming {
    static constexpr std::size_t kHeader = kFeedHeaderSize;
    Result<net::FrameSize> size(std::span<const std::byte> head) const {
        const FeedHeader h(head.data());
        const std::uint32_t payload_len = h.get<&MessageHeader::payload_len>();
        if ((h.get<&MessageHeader::magic>() != kFeedMagic) |
            (h.get<&MessageHeader::version>() != kTradingVersion) |
            (payload_len > kMaxReportPayload)) {
            return std::unexpected(bad_report_header(false));
        }
        if (payload_len < kReportMetadataSize) return std::unexpected(bad_report_header(true));
        return net::FrameSize{kFeedHeaderSize + payload_len};
    }
};

// One whole report message read in place: header, metadata, body.
class ReportView {
  public:
    explicit ReportView(const std::byte* message) : p_(message) {}

    std::uint16_t kind() const { return FeedHeader(p_).get<&MessageHeader::kind>(); }
    std::size_t size() const {
        return kFeedHeaderSize + FeedHeader(p_).get<&MessageHeader::payload_len>();
    }
    wire::View<ReportMetadata> meta() const {
        return wire::View<ReportMetadata>(p_ + kFeedHeaderSize);
    }
    std::uint64_t request_id() const { return meta().get<&ReportMetadata::request_id>(); }
    std::uint64_t account_slot() const { return meta().get<&ReportMetadata::account_slot>(); }
    // The body, when the report is of kind T.
    template <class T>
    std::optional<wire::View<T>> as() const {
        if (kind() != kind_of<T>) return std::nullopt;
        return body<T>();
    }
    // The body read as T; the caller knows the kind.
    template <class T>
    wire::View<T> body() const {
        return wire::View<T>(p_ + kFeedHeaderSize + kReportMetadataSize);
    }
    // Place of the kind in ReportBody; kReportKinds for a kind that is not a report.
    std::size_t alternative_index() const;
    ReportEntry decode() const;
    const std::byte* data() const { return p_; }

  private:
    const std::byte* p_;
};

// Calls f with the report's body as a typed view (`wire::View<T>`) and returns true; false,
// calling nothing, for a kind that is not in the list. `f` must take every body type of the
// list: a kind added to the list without its case does not compile.
template <class F>
bool visit_body(const ReportView& report, F&& f) {
    static_assert(
        []<std::size_t... I>(std::index_sequence<I...>) {
            return (std::is_invocable_v<F&, wire::View<Reports::At<I>>> && ...);
        }(std::make_index_sequence<kReportKinds>{}),
        "visit_body needs a case for every report kind");
    return Reports::visit(report.alternative_index(),
                          [&]<class T>(std::type_identity<T>) { f(report.body<T>()); });
}

// Writes one report as the ingress sends it (the header repeats the metadata's batch id).
void append_report(std::vector<std::byte>& out, const ReportEntry& entry);

// The reports of one batch where they were received, in order: runs of back-to-back messages,
// each run in a block that the range holds.
class ReportRange {
  public:
    class Iterator {
      public:
        using value_type = ReportView;
        using difference_type = std::ptrdiff_t;
        Iterator() = default;
        ReportView operator*() const { return ReportView(at_); }
        Iterator& operator++() {
            at_ += ReportView(at_).size();
            if (at_ == r_->run(run_).end) next_run();
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const Iterator& o) const { return at_ == o.at_; }

      private:
        friend class ReportRange;
        Iterator(const ReportRange* r, std::size_t run, const std::byte* at)
            : r_(r), run_(run), at_(at) {}
        void next_run();
        const ReportRange* r_ = nullptr;
        std::size_t run_ = 0;
        const std::byte* at_ = nullptr;
    };

    Iterator begin() const;
    Iterator end() const { return Iterator(this, runs(), nullptr); }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    ReportView front() const { return *begin(); }

    // Appends the whole message at `message`, which lies in `block`.
    void add(std::span<const std::byte> message, net::ByteBlock& block) {
        ++count_;
        if (first_.block) {
            Run& run = last();
            if (run.block.get() == &block && run.end == message.data()) {
                run.end += message.size();
                return;
            }
        }
        start_run(message, block);
    }
    void clear();
    // Every report as values.
    std::vector<ReportEntry> decode() const;
    // A range over fresh bytes holding `entries`, for tests and tools.
    static ReportRange encode(std::span<const ReportEntry> entries);

  private:
    struct Run {
        net::BlockHold block;
        const std::byte* begin = nullptr;
        const std::byte* end = nullptr;
    };
    void start_run(std::span<const std::byte> message, net::ByteBlock& block);
    std::size_t runs() const { return first_.block ? 1 + more_.size() : 0; }
    const Run& run(std::size_t i) const { return i == 0 ? first_ : more_[i - 1]; }
    Run& last() { return more_.empty() ? first_ : more_.back(); }

    Run first_;  // almost every batch is one run
    std::vector<Run> more_;
    std::size_t count_ = 0;
};

struct CompletedBatch {
    std::uint64_t batch_id = 0;
    ReportRange reports;    // arrival order
    bool snapshot = false;  // begins with a SnapshotHeader
    // Reports of each kind, by place in ReportBody.
    std::array<std::uint32_t, kReportKinds> kinds{};
};

// One connection's stream of reports, assembled into batches. Any error is final.
class BatchAssembler {
  public:
    using Clock = std::chrono::steady_clock;
    using KindCounts = std::array<std::uint32_t, kReportKinds>;

    BatchAssembler(std::uint64_t user_id, std::uint64_t book_id)
        : user_id_(user_id), book_id_(book_id) {}

    // One whole message whose header ReportFraming accepted, lying in `block`. True when it
    // completed a batch, which `take_completed` then hands over.
    Result<bool> accept(std::span<const std::byte> message, net::ByteBlock& block,
                        Clock::time_point now);
    CompletedBatch take_completed() { return std::move(done_); }

    // When the open batch's first report arrived; nullopt when no batch is open.
    std::optional<Clock::time_point> open_since() const { return opened_at_; }
    std::uint64_t last_completed() const { return last_completed_; }

  private:
    std::uint64_t user_id_;
    std::uint64_t book_id_;
    std::uint64_t last_completed_ = 0;
    // The open batch: what its first report announced, and its reports so far.
    std::uint32_t open_total_ = 0;
    std::uint32_t open_count_ = 0;
    std::size_t last_kind_ = 0;
    CompletedBatch open_;
    CompletedBatch done_;
    std::optional<Clock::time_point> opened_at_;
};

}  // namespace zx::api::trading
