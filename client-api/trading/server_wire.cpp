/*
 * Checks and decodes what a client sends on a trading stream, and builds the answer to its login.
 * For commands, CommandFraming::size first turns the kind in the header into a whole message
 * length; decode_command then checks the collected message in full.
 */
#include "client-api/trading/server_wire.hpp"

#include <string>

namespace zx::api::trading {

std::optional<LoginRequest> decode_login(std::span<const std::byte> bytes) {
    if (bytes.size() != kTradingLoginSize) return std::nullopt;
    if (!has_header<kind::kTradingLogin, LoginRequest>(bytes)) return std::nullopt;
    return wire::View<LoginRequest>(bytes.data()).decode();
}

ReadyBytes encode_ready(const LoginRequest& login) {
    return encode_message<kind::kTradingReady>(
        TradingReady{login.runtime_id, login.boot_epoch, login.book_id, login.user_id});
}

std::optional<std::size_t> command_payload_size(std::uint16_t k) {
    if (k == kind::kCancelOrder) return kCancelOrderSize - kFeedHeaderSize;
    if (k == kind::kSnapshotRequest) return kSnapshotRequestSize - kFeedHeaderSize;
    return std::nullopt;
}

std::optional<ClientCommand> decode_command(std::span<const std::byte> message) {
    // has_header compares the length the header declares; the size test makes sure exactly that
    // many bytes are really there.
    if (message.size() == kCancelOrderSize &&
        has_header<kind::kCancelOrder, CancelOrder>(message)) {
        const CancelOrder c = wire::View<CancelOrder>(message.data()).decode();
        return ClientCommand{kind::kCancelOrder, c.request_id, c.account_slot, c.order_id};
    }
    if (message.size() == kSnapshotRequestSize &&
        has_header<kind::kSnapshotRequest, SnapshotRequest>(message)) {
        const SnapshotRequest s = wire::View<SnapshotRequest>(message.data()).decode();
        return ClientCommand{kind::kSnapshotRequest, s.request_id, s.account_slot, 0};
    }
    return std::nullopt;
}

Result<net::FrameSize> CommandFraming::size(std::span<const std::byte> head) const {
    // Reads the header without a length check, so head must already hold it. Only the kind is
    // looked at here.
    const std::uint16_t k = FeedHeader(head.data()).get<&MessageHeader::kind>();
    const auto payload = command_payload_size(k);
    if (!payload) return fail("unsupported command kind " + std::to_string(k));
    // For a cancel this adds the header back to 48 - kFeedHeaderSize, giving the whole 48 bytes.
    return net::FrameSize{kHeader + *payload};
}

}  // namespace zx::api::trading
