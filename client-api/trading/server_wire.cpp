#include "client-api/trading/server_wire.hpp"

#include <cstring>

#include "client-api/feed/bytes.hpp"
#include "client-api/feed/header.hpp"

namespace zx::api::trading {
namespace {

using wire::load;
using wire::store;

template <std::size_t N>
void put(std::byte* p, std::size_t offset, const std::array<std::uint8_t, N>& bytes) {
    std::memcpy(p + offset, bytes.data(), N);
}

bool header_is(const std::byte* p, std::uint16_t k, std::size_t payload_len) {
    return load<std::uint16_t>(p, 0) == kFeedMagic && load<std::uint16_t>(p, 2) == k &&
           load<std::uint32_t>(p, 4) == payload_len &&
           load<std::uint16_t>(p, 16) == kTradingVersion;
}

struct BodyWriter {
    std::byte* p;
    void operator()(const ExecutionReport& r) const {
        store(p, 0, r.order_id);
        store(p, 8, r.user_id);
        store(p, 16, r.asset_id);
        store(p, 24, r.status);
        store(p, 25, r.side);
        store(p, 26, r.liquidity);
        put(p, 27, r.carried_27);
        store(p, 32, r.quantity);
        store(p, 40, r.price);
        store(p, 48, r.leaves_quantity);
        put(p, 56, r.carried_56);
        store(p, 64, r.ts_ns);
        put(p, 72, r.carried_72);
        store(p, 80, r.account_slot);
        put(p, 82, r.carried_82);
        store(p, 96, r.cum_quantity);
        put(p, 104, r.carried_104);
    }
    void operator()(const AccountState& r) const {
        store(p, 0, r.user_id);
        store(p, 8, r.asset_id);
        store(p, 16, r.cash);
        store(p, 24, r.frozen_cash);
        store(p, 32, r.inventory);
        store(p, 40, r.frozen_inventory);
        put(p, 48, r.carried_48);
    }
    void operator()(const OrderReport& r) const {
        store(p, 0, r.order_id);
        store(p, 8, r.user_id);
        store(p, 16, r.asset_id);
        store(p, 24, r.price);
        store(p, 32, r.status);
        store(p, 33, r.side);
        store(p, 34, r.reason);
        put(p, 35, r.carried_35);
        store(p, 40, r.leaves_quantity);
        store(p, 48, r.cum_quantity);
        store(p, 56, r.ts_ns);
        store(p, 64, r.account_slot);
    }
    void operator()(const SnapshotHeader& r) const {
        store(p, 0, r.user_id);
        store(p, 8, r.asset_id);
        store(p, 16, r.request_id);
        store(p, 24, r.order_count);
        put(p, 28, r.carried_28);
        store(p, 32, r.cash);
        store(p, 40, r.frozen_cash);
        store(p, 48, r.inventory);
        store(p, 56, r.frozen_inventory);
        put(p, 64, r.carried_64);
    }
    void operator()(const SnapshotOrder& r) const {
        store(p, 0, r.order_id);
        store(p, 8, r.user_id);
        store(p, 16, r.asset_id);
        store(p, 24, r.price);
        store(p, 32, r.leaves_quantity);
        store(p, 40, r.side);
        put(p, 41, r.carried_41);
        store(p, 48, r.account_slot);
        store(p, 56, r.ts_ns);
        store(p, 64, r.cum_quantity);
    }
    void operator()(const RequestRejection& r) const {
        store(p, 0, r.request_id);
        store(p, 8, r.account_slot);
        store(p, 16, r.user_id);
        store(p, 24, r.asset_id);
        put(p, 32, r.carried_32);
        store(p, 56, r.code);
        store(p, 57, r.reason);
        put(p, 58, r.carried_58);
    }
};

}  // namespace

std::optional<LoginRequest> decode_login(std::span<const std::byte> bytes) {
    if (bytes.size() != kTradingLoginSize) return std::nullopt;
    const std::byte* p = bytes.data();
    if (!header_is(p, kind::kTradingLogin, kTradingLoginSize - kFeedHeaderSize)) {
        return std::nullopt;
    }
    LoginRequest out;
    out.runtime_id = load<std::uint64_t>(p, 24);
    std::memcpy(out.boot_epoch.data(), p + 32, 16);
    out.book_id = load<std::uint64_t>(p, 48);
    out.user_id = load<std::uint64_t>(p, 56);
    std::memcpy(out.token.data(), p + 64, 16);
    return out;
}

ReadyBytes encode_ready(const LoginRequest& login) {
    ReadyBytes out{};
    write_header(std::span<std::byte, kFeedHeaderSize>(out.data(), kFeedHeaderSize),
                 kind::kTradingReady, kTradingReadySize - kFeedHeaderSize, kTradingVersion);
    store(out.data(), 24, login.runtime_id);
    std::memcpy(out.data() + 32, login.boot_epoch.data(), 16);
    store(out.data(), 48, login.book_id);
    store(out.data(), 56, login.user_id);
    return out;
}

std::optional<std::size_t> command_payload_size(std::uint16_t k) {
    if (k == kind::kCancelOrder) return kCancelOrderSize - kFeedHeaderSize;
    if (k == kind::kSnapshotRequest) return kSnapshotRequestSize - kFeedHeaderSize;
    return std::nullopt;
}

std::optional<ClientCommand> decode_command(std::span<const std::byte> message) {
    if (message.size() < kFeedHeaderSize) return std::nullopt;
    const std::byte* p = message.data();
    const std::uint16_t k = load<std::uint16_t>(p, 2);
    const auto payload = command_payload_size(k);
    if (!payload || message.size() != kFeedHeaderSize + *payload || !header_is(p, k, *payload)) {
        return std::nullopt;
    }
    ClientCommand out;
    out.kind = k;
    out.request_id = load<std::uint64_t>(p, 24);
    out.account_slot = load<std::uint64_t>(p, 32);
    if (k == kind::kCancelOrder) out.order_id = load<std::uint64_t>(p, 40);
    return out;
}

void append_report(std::vector<std::byte>& out, const ReportEntry& entry) {
    const std::size_t body = *report_body_size(entry.kind());
    const std::size_t start = out.size();
    out.resize(start + kFeedHeaderSize + kReportMetadataSize + body);
    std::byte* p = out.data() + start;
    write_header(std::span<std::byte, kFeedHeaderSize>(p, kFeedHeaderSize), entry.kind(),
                 static_cast<std::uint32_t>(kReportMetadataSize + body), kTradingVersion);
    store(p, 8, entry.meta.batch_id);
    std::byte* m = p + kFeedHeaderSize;
    store(m, 0, entry.meta.request_id);
    store(m, 8, entry.meta.account_slot);
    store(m, 16, entry.meta.batch_id);
    store(m, 24, entry.meta.batch_index);
    store(m, 28, entry.meta.batch_count);
    std::visit(BodyWriter{m + kReportMetadataSize}, entry.body);
}

}  // namespace zx::api::trading
