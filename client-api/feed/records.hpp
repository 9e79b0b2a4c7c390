/*
 * Received bytes stay where they are while a wire::View picks out single fields by the offsets in
 * the record's Layout, and decode builds the plain struct from the same table. A struct member and
 * its table entry therefore change together, since a member without an entry is not carried. The
 * relay code takes its accepted payload sizes and copy lengths from these record types, so a
 * changed size reaches routing and queueing as well. The aliases at the end give the generic views
 * and byte arrays a name per record.
 */
#pragma once
// The feed records, each with its wire layout: the values the dashboard keeps, and the table
// from which they are read in place and written, with the kind each is sent under. Fields the
// client does not read are not in the tables; they are skipped when reading and zero when
// written. The trading connection's execution report, account state and order report are
// these records' bodies with more read (client-api/trading/reports.hpp builds on these tables).

#include <array>
#include <cstdint>
#include <tuple>

#include "client-api/wire/kinds.hpp"
#include "client-api/wire/layout.hpp"

namespace zx::api {

inline constexpr std::uint64_t kArenaAssetIdMin = 100000;

struct BookLevel {
    std::uint64_t price = 0;  // ten-thousandths; 0 = empty level
    std::uint64_t quantity = 0;
    bool operator==(const BookLevel&) const = default;
};

// Both sides hold ten entries whatever the depth of the book, so real levels are told from empty
// ones by price, not by array length. Equality also compares the opaque members, so snapshots that
// differ only there are unequal.
struct BookSnapshot {
    std::uint64_t opaque_0 = 0;
    std::uint64_t asset_id = 0;
    std::uint64_t opaque_16 = 0;
    std::uint8_t session_state = 0;
    std::array<BookLevel, 10> bids{};  // best first
    std::array<BookLevel, 10> asks{};
    std::array<std::uint8_t, 48> opaque_352{};
    std::uint64_t amount_a = 0;
    std::uint64_t amount_b = 0;
    std::uint64_t volume_a = 0;
    std::uint64_t volume_b = 0;
    std::uint64_t trades_a = 0;
    std::uint64_t trades_b = 0;
    bool operator==(const BookSnapshot&) const = default;
};

// Side is tested against 0 and liquidity against 1: a side of 2 still counts as a sell, and a
// liquidity of 0 as a taker.
struct FillReport {
    std::uint64_t user_id = 0;
    std::uint64_t asset_id = 0;
    std::uint8_t side = 0;       // 0 buy, otherwise sell
    std::uint8_t liquidity = 0;  // 1 maker, otherwise taker
    std::uint64_t quantity = 0;
    std::uint64_t price = 0;
    std::uint64_t ts_ns = 0;
    std::uint16_t account_slot = 0;
    bool operator==(const FillReport&) const = default;
};

struct TradePrint {
    std::uint64_t price = 0;
    std::uint64_t quantity = 0;
    std::uint64_t asset_id = 0;
    std::uint64_t ts_ns = 0;
    std::uint8_t side = 0;  // aggressor: 0 buy, otherwise sell
    bool operator==(const TradePrint&) const = default;
};

// The amounts are signed, unlike the quantities of fills and trades. Comparing the two directly
// would turn a negative value into a huge unsigned one.
struct PortfolioUpdate {
    std::uint64_t user_id = 0;
    std::uint64_t asset_id = 0;
    std::int64_t cash = 0;
    std::int64_t frozen_cash = 0;
    std::int64_t inventory = 0;
    std::int64_t frozen_inventory = 0;
    bool operator==(const PortfolioUpdate&) const = default;
};

inline constexpr std::uint8_t kOrderAckRejected = 4;

struct OrderAck {
    std::uint64_t order_id = 0;
    std::uint64_t asset_id = 0;
    std::uint8_t status = 0;  // 4 = rejected
    std::uint8_t reason = 0;
    bool operator==(const OrderAck&) const = default;
};

}  // namespace zx::api

namespace zx::api::wire {

// There is no kind here because a level travels only inside a snapshot. Its size is the step
// between array entries: bids[3] starts at 32 + 3 * 16 = 80.
template <>
struct Layout<BookLevel> {
    static constexpr std::size_t size = 16;
    static constexpr auto fields = std::tuple{
        Field<&BookLevel::price>{0, "price"},
        Field<&BookLevel::quantity>{8, "quantity"},
    };
};

// Ten levels of 16 bytes take 160, so bids fill 32 to 192 and asks 192 to 352. The opaque bytes
// end at 400, which leaves 400 to 416 and the tail from 464 to 496 outside the table.
template <>
struct Layout<BookSnapshot> {
    static constexpr std::uint16_t kind = 200;
    static constexpr std::size_t size = 496;
    static constexpr auto fields = std::tuple{
        Field<&BookSnapshot::opaque_0>{0, "opaque_0"},
        Field<&BookSnapshot::asset_id>{8, "asset_id"},
        Field<&BookSnapshot::opaque_16>{16, "opaque_16"},
        Field<&BookSnapshot::session_state>{24, "session_state"},
        Field<&BookSnapshot::bids>{32, "bids"},
        Field<&BookSnapshot::asks>{192, "asks"},
        Field<&BookSnapshot::opaque_352>{352, "opaque_352"},
        Field<&BookSnapshot::amount_a>{416, "amount_a"},
        Field<&BookSnapshot::amount_b>{424, "amount_b"},
        Field<&BookSnapshot::volume_a>{432, "volume_a"},
        Field<&BookSnapshot::volume_b>{440, "volume_b"},
        Field<&BookSnapshot::trades_a>{448, "trades_a"},
        Field<&BookSnapshot::trades_b>{456, "trades_b"},
    };
};

// Quantity comes before price here, the reverse of a trade print, so offsets cannot be copied
// between the two tables. The side byte sits at 25, not 24.
template <>
struct Layout<FillReport> {
    static constexpr std::uint16_t kind = 201;
    static constexpr std::size_t size = 96;
    static constexpr auto fields = std::tuple{
        Field<&FillReport::user_id>{8, "user_id"},
        Field<&FillReport::asset_id>{16, "asset_id"},
        Field<&FillReport::side>{25, "side"},
        Field<&FillReport::liquidity>{26, "liquidity"},
        Field<&FillReport::quantity>{32, "quantity"},
        Field<&FillReport::price>{40, "price"},
        Field<&FillReport::ts_ns>{64, "ts_ns"},
        Field<&FillReport::account_slot>{80, "account_slot"},
    };
};

template <>
struct Layout<TradePrint> {
    static constexpr std::uint16_t kind = 202;
    static constexpr std::size_t size = 56;
    static constexpr auto fields = std::tuple{
        Field<&TradePrint::price>{8, "price"},        Field<&TradePrint::quantity>{16, "quantity"},
        Field<&TradePrint::asset_id>{24, "asset_id"}, Field<&TradePrint::ts_ns>{32, "ts_ns"},
        Field<&TradePrint::side>{40, "side"},
    };
};

// Six eight-byte values end at 48; the last eight bytes still count towards the size a payload
// must have.
template <>
struct Layout<PortfolioUpdate> {
    static constexpr std::uint16_t kind = 203;
    static constexpr std::size_t size = 56;
    static constexpr auto fields = std::tuple{
        Field<&PortfolioUpdate::user_id>{0, "user_id"},
        Field<&PortfolioUpdate::asset_id>{8, "asset_id"},
        Field<&PortfolioUpdate::cash>{16, "cash"},
        Field<&PortfolioUpdate::frozen_cash>{24, "frozen_cash"},
        Field<&PortfolioUpdate::inventory>{32, "inventory"},
        Field<&PortfolioUpdate::frozen_inventory>{40, "frozen_inventory"},
    };
};

// RelayRecords does not list this type, so a relay message of kind 207 is dropped by routing.
// Status and reason are not adjacent: byte 33 lies between them.
template <>
struct Layout<OrderAck> {
    static constexpr std::uint16_t kind = 207;
    static constexpr std::size_t size = 72;
    static constexpr auto fields = std::tuple{
        Field<&OrderAck::order_id>{0, "order_id"},
        Field<&OrderAck::asset_id>{16, "asset_id"},
        Field<&OrderAck::status>{32, "status"},
        Field<&OrderAck::reason>{34, "reason"},
    };
};

// A malformed table stops the build here. A new record has to be added to this list by hand to be
// checked.
static_assert(well_formed<BookLevel>() && well_formed<BookSnapshot>() &&
              well_formed<FillReport>() && well_formed<TradePrint>() &&
              well_formed<PortfolioUpdate>() && well_formed<OrderAck>());

}  // namespace zx::api::wire

namespace zx::api {

using wire::decode;
using wire::encode;
using wire::kind_of;

using BookSnapshotView = wire::View<BookSnapshot>;
using FillReportView = wire::View<FillReport>;
using TradePrintView = wire::View<TradePrint>;
using PortfolioUpdateView = wire::View<PortfolioUpdate>;
using OrderAckView = wire::View<OrderAck>;

using BookSnapshotBytes = wire::Bytes<BookSnapshot>;
using FillReportBytes = wire::Bytes<FillReport>;
using TradePrintBytes = wire::Bytes<TradePrint>;
using PortfolioUpdateBytes = wire::Bytes<PortfolioUpdate>;
using OrderAckBytes = wire::Bytes<OrderAck>;

}  // namespace zx::api
