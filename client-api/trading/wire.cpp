#include "client-api/trading/wire.hpp"

#include <algorithm>
#include <cstring>

#include "client-api/feed/bytes.hpp"
#include "client-api/feed/header.hpp"

namespace zx::api::trading {

LoginBytes encode_login(const ConnectionScope& scope, const Bytes16& token) {
    LoginBytes out{};
    write_header(std::span<std::byte, kFeedHeaderSize>(out.data(), kFeedHeaderSize),
                 kind::kTradingLogin, kTradingLoginSize - kFeedHeaderSize, kTradingVersion);
    wire::store<std::uint64_t>(out.data(), 24, scope.runtime_id);
    std::memcpy(out.data() + 32, scope.boot_epoch.data(), 16);
    wire::store<std::uint64_t>(out.data(), 48, scope.book_id);
    wire::store<std::uint64_t>(out.data(), 56, scope.user_id);
    std::memcpy(out.data() + 64, token.data(), 16);
    return out;
}

Result<void> check_ready(std::span<const std::byte, kTradingReadySize> ready,
                         const ConnectionScope& login) {
    const std::byte* p = ready.data();
    if (wire::load<std::uint16_t>(p, 0) != kFeedMagic ||
        wire::load<std::uint16_t>(p, 2) != kind::kTradingReady ||
        wire::load<std::uint32_t>(p, 4) != kTradingReadySize - kFeedHeaderSize ||
        wire::load<std::uint16_t>(p, 16) != kTradingVersion) {
        return fail("invalid TradingReady header");
    }
    const bool same = wire::load<std::uint64_t>(p, 24) == login.runtime_id &&
                      wire::load<std::uint64_t>(p, 48) == login.book_id &&
                      wire::load<std::uint64_t>(p, 56) == login.user_id &&
                      std::memcmp(p + 32, login.boot_epoch.data(), 16) == 0;
    if (!same) return fail("TradingReady scope mismatch");
    return {};
}

EncodedCommand encode_command(const Command& command, std::uint64_t request_id) {
    EncodedCommand out;
    out.bytes.reserve(128);
    auto start = [&](std::uint16_t k, std::size_t total) {
        out.bytes.resize(total);
        write_header(std::span<std::byte, kFeedHeaderSize>(out.bytes.data(), kFeedHeaderSize), k,
                     static_cast<std::uint32_t>(total - kFeedHeaderSize), kTradingVersion);
    };
    if (const auto* cancel = std::get_if<CancelOrder>(&command)) {
        start(kind::kCancelOrder, kCancelOrderSize);
        wire::store<std::uint64_t>(out.bytes.data(), 24, request_id);
        wire::store<std::uint64_t>(out.bytes.data(), 32, cancel->account_slot);
        wire::store<std::uint64_t>(out.bytes.data(), 40, cancel->order_id);
        out.keys.push_back(RequestKey{request_id, cancel->account_slot});
    } else {
        start(kind::kSnapshotRequest, kSnapshotRequestSize);
        wire::store<std::uint64_t>(out.bytes.data(), 24, request_id);
        wire::store<std::uint64_t>(out.bytes.data(), 32, 0);
        out.keys.push_back(RequestKey{request_id, 0});
    }
    return out;
}

}  // namespace zx::api::trading
