#pragma once
// What the client writes on a trading connection (login and commands) and the check of the
// server's TradingReady answer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "client-api/admin/records.hpp"
#include "client-api/trading/scope.hpp"
#include "common/error.hpp"

namespace zx::api::trading {

inline constexpr std::uint16_t kTradingVersion = 3;

namespace kind {
inline constexpr std::uint16_t kTradingLogin = 10;
inline constexpr std::uint16_t kTradingReady = 13;
inline constexpr std::uint16_t kCancelOrder = 101;
inline constexpr std::uint16_t kSnapshotRequest = 103;
}  // namespace kind

inline constexpr std::size_t kTradingLoginSize = 80;
inline constexpr std::size_t kTradingReadySize = 64;
inline constexpr std::size_t kCancelOrderSize = 48;
inline constexpr std::size_t kSnapshotRequestSize = 40;

using LoginBytes = std::array<std::byte, kTradingLoginSize>;
using ReadyBytes = std::array<std::byte, kTradingReadySize>;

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

struct SnapshotRequest {};
struct CancelOrder {
    std::uint64_t account_slot = 0;
    std::uint64_t order_id = 0;
};
using Command = std::variant<SnapshotRequest, CancelOrder>;

struct EncodedCommand {
    std::vector<std::byte> bytes;
    std::vector<RequestKey> keys;  // the requests these bytes carry
};

EncodedCommand encode_command(const Command& command, std::uint64_t request_id);

}  // namespace zx::api::trading
