#pragma once
// The ingress side of the trading stream, for the simulator and tests: readers of what the
// client sends and the writer of TradingReady (reports are written by append_report).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "client-api/net/frame_reader.hpp"
#include "client-api/trading/reports.hpp"
#include "client-api/trading/wire.hpp"
#include "common/error.hpp"

namespace zx::api::trading {

// An 80-byte TradingLogin with the right header; nullopt otherwise.
std::optional<LoginRequest> decode_login(std::span<const std::byte> bytes);

ReadyBytes encode_ready(const LoginRequest& login);

struct ClientCommand {
    std::uint16_t kind = 0;
    std::uint64_t request_id = 0;
    std::uint64_t account_slot = 0;
    std::uint64_t order_id = 0;  // cancels only
};

// The payload length a command kind must carry; nullopt for kinds the ingress does not take.
std::optional<std::size_t> command_payload_size(std::uint16_t kind);
// A whole SnapshotRequest or CancelOrder message; nullopt for anything else.
std::optional<ClientCommand> decode_command(std::span<const std::byte> message);

// The client's commands for net::FrameReader, sized by their kind; any other kind is refused.
struct CommandFraming {
    static constexpr std::size_t kHeader = kFeedHeaderSize;
    Result<net::FrameSize> size(std::span<const std::byte> head) const;
};

}  // namespace zx::api::trading
