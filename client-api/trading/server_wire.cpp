/*
 * Reads a client's login and commands from raw bytes and writes the ready answer. Framing and
 * decoding both look the kind up in Commands, so they accept the same kinds. CommandFraming sizes
 * a message from its header; decode_command checks the whole message and flattens it.
 */
#include "client-api/trading/server_wire.hpp"

#include <string>
#include <type_traits>

namespace zx::api::trading {

std::optional<LoginRequest> decode_login(std::span<const std::byte> bytes) {
    if (bytes.size() != kTradingLoginSize) return std::nullopt;
    if (!has_header<LoginRequest>(bytes)) return std::nullopt;
    return wire::View<LoginRequest>(bytes.data()).decode();
}

ReadyBytes encode_ready(const LoginRequest& login) {
    return encode_message(
        TradingReady{login.runtime_id, login.boot_epoch, login.book_id, login.user_id});
}

std::optional<std::size_t> command_payload_size(std::uint16_t k) {
    const std::size_t at = Commands::find(k);
    if (at == Commands::count) return std::nullopt;
    return Commands::sizes[at] - kFeedHeaderSize;
}

namespace {

// decode_command picks an overload by record type, so a record added to Command needs one here to
// compile.
ClientCommand as_client_command(const SnapshotRequest& s) {
    return ClientCommand{kind_of<SnapshotRequest>, s.request_id, s.account_slot, 0};
}
ClientCommand as_client_command(const CancelOrder& c) {
    return ClientCommand{kind_of<CancelOrder>, c.request_id, c.account_slot, c.order_id};
}

}  // namespace

std::optional<ClientCommand> decode_command(std::span<const std::byte> message) {
    const auto h = FeedHeader::over(message);
    if (!h) return std::nullopt;
    // Stays empty for an unlisted kind: find returns count, and visit calls nothing for that
    // place.
    std::optional<ClientCommand> out;
    (void)Commands::visit(Commands::find(h->get<&MessageHeader::kind>()),
                          [&]<class T>(std::type_identity<T>) {
                              if (message.size() == wire::size_of<T> && has_header<T>(message)) {
                                  out = as_client_command(wire::View<T>(message.data()).decode());
                              }
                          });
    return out;
}

Result<net::FrameSize> CommandFraming::size(std::span<const std::byte> head) const {
    // The kind is read without a length check, so head must already hold kHeader bytes. Kind 101
    // yields a 48-byte frame.
    const std::uint16_t k = FeedHeader(head.data()).get<&MessageHeader::kind>();
    const auto payload = command_payload_size(k);
    if (!payload) return fail("unsupported command kind " + std::to_string(k));
    return net::FrameSize{kHeader + *payload};
}

}  // namespace zx::api::trading
