#pragma once
// The messages of a trading connection besides the reports: the login, the server's
// TradingReady answer and the two commands, each with its wire layout (offsets count from
// the start of the message; its header is written apart).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <variant>
#include <vector>

#include "client-api/admin/records.hpp"
#include "client-api/feed/header.hpp"
#include "client-api/trading/reports.hpp"
#include "client-api/trading/scope.hpp"
#include "client-api/wire/kinds.hpp"
#include "client-api/wire/layout.hpp"
#include "common/error.hpp"

namespace zx::api::trading {

// The first message on a connection: who trades on which book.
struct LoginRequest {
    std::uint64_t runtime_id = 0;
    Bytes16 boot_epoch{};
    std::uint64_t book_id = 0;
    std::uint64_t user_id = 0;
    Bytes16 token{};
    bool operator==(const LoginRequest&) const = default;
};

// The server's answer: the same identity back.
struct TradingReady {
    std::uint64_t runtime_id = 0;
    Bytes16 boot_epoch{};
    std::uint64_t book_id = 0;
    std::uint64_t user_id = 0;
    bool operator==(const TradingReady&) const = default;
};

struct SnapshotRequest {
    std::uint64_t account_slot = 0;
    std::uint64_t request_id = 0;  // given at admission
};
struct CancelOrder {
    std::uint64_t account_slot = 0;
    std::uint64_t order_id = 0;
    std::uint64_t request_id = 0;  // given at admission
};

}  // namespace zx::api::trading

namespace zx::api::wire {

template <>
struct Layout<trading::LoginRequest> {
    using R = trading::LoginRequest;
    static constexpr std::uint16_t kind = 10;
    static constexpr std::size_t size = 80;
    static constexpr auto fields = std::tuple{
        Field<&R::runtime_id>{24, "runtime_id"}, Field<&R::boot_epoch>{32, "boot_epoch"},
        Field<&R::book_id>{48, "book_id"},       Field<&R::user_id>{56, "user_id"},
        Field<&R::token>{64, "token"},
    };
};

template <>
struct Layout<trading::TradingReady> {
    using R = trading::TradingReady;
    static constexpr std::uint16_t kind = 13;
    static constexpr std::size_t size = 64;
    static constexpr auto fields = std::tuple{
        Field<&R::runtime_id>{24, "runtime_id"},
        Field<&R::boot_epoch>{32, "boot_epoch"},
        Field<&R::book_id>{48, "book_id"},
        Field<&R::user_id>{56, "user_id"},
    };
};

template <>
struct Layout<trading::SnapshotRequest> {
    using R = trading::SnapshotRequest;
    static constexpr std::uint16_t kind = 103;
    static constexpr std::size_t size = 40;
    static constexpr auto fields = std::tuple{
        Field<&R::request_id>{24, "request_id"},
        Field<&R::account_slot>{32, "account_slot"},
    };
};

template <>
struct Layout<trading::CancelOrder> {
    using R = trading::CancelOrder;
    static constexpr std::uint16_t kind = 101;
    static constexpr std::size_t size = 48;
    static constexpr auto fields = std::tuple{
        Field<&R::request_id>{24, "request_id"},
        Field<&R::account_slot>{32, "account_slot"},
        Field<&R::order_id>{40, "order_id"},
    };
};

static_assert(well_formed<trading::LoginRequest>() && well_formed<trading::TradingReady>() &&
              well_formed<trading::SnapshotRequest>() && well_formed<trading::CancelOrder>());

}  // namespace zx::api::wire

namespace zx::api::trading {

inline constexpr std::size_t kTradingLoginSize = wire::size_of<LoginRequest>;
inline constexpr std::size_t kTradingReadySize = wire::size_of<TradingReady>;
inline constexpr std::size_t kCancelOrderSize = wire::size_of<CancelOrder>;
inline constexpr std::size_t kSnapshotRequestSize = wire::size_of<SnapshotRequest>;

using LoginBytes = wire::Bytes<LoginRequest>;
using ReadyBytes = wire::Bytes<TradingReady>;

// A whole trading message: its header (the record's kind, version 3, the payload length that
// follows from the layout) and then the record.
template <wire::HasKind T>
wire::Bytes<T> encode_message(const T& record) {
    wire::Bytes<T> out = wire::encode(record);
    wire::encode_at(MessageHeader{kFeedMagic, kind_of<T>,
                                  static_cast<std::uint32_t>(wire::size_of<T> - kFeedHeaderSize), 0,
                                  kTradingVersion},
                    out.data());
    return out;
}

// True when `message` opens with the header encode_message<T> writes (the batch bytes at
// offset 8 and the header's tail are not looked at).
template <wire::HasKind T>
bool has_header(std::span<const std::byte> message) {
    const auto h = FeedHeader::over(message);
    return h && h->get<&MessageHeader::magic>() == kFeedMagic &&
           h->get<&MessageHeader::kind>() == kind_of<T> &&
           h->get<&MessageHeader::payload_len>() == wire::size_of<T> - kFeedHeaderSize &&
           h->get<&MessageHeader::version>() == kTradingVersion;
}

// The login for the scope's runtime, boot, book and user (the connection number stays local).
LoginBytes encode_login(const ConnectionScope& scope, const Bytes16& token);

// Accepts a TradingReady only for exactly the scope the login named.
Result<void> check_ready(std::span<const std::byte, kTradingReadySize> ready,
                         const ConnectionScope& login);

// The pair that reports answering a command carry in their metadata.
struct RequestKey {
    std::uint64_t request_id = 0;
    std::uint64_t account_slot = 0;
    bool operator==(const RequestKey&) const = default;
};

// The commands the client sends: the one list the ingress frames and reads them by.
using Command = std::variant<SnapshotRequest, CancelOrder>;
using Commands = wire::KindListOf<Command>::type;

struct EncodedCommand {
    std::vector<std::byte> bytes;
    std::vector<RequestKey> keys;  // the requests these bytes carry
};

EncodedCommand encode_command(const Command& command, std::uint64_t request_id);

}  // namespace zx::api::trading
