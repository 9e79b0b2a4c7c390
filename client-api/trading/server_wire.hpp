#pragma once
// The ingress side of the trading stream, for the simulator and tests: readers of what the
// client sends and writers of TradingReady and private reports.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "client-api/admin/records.hpp"
#include "client-api/trading/reports.hpp"
#include "client-api/trading/wire.hpp"

namespace zx::api::trading {

struct LoginRequest {
    std::uint64_t runtime_id = 0;
    Bytes16 boot_epoch{};
    std::uint64_t book_id = 0;
    std::uint64_t user_id = 0;
    Bytes16 token{};
};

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

// One report as the ingress sends it; the header repeats the metadata's batch id.
void append_report(std::vector<std::byte>& out, const ReportEntry& entry);

}  // namespace zx::api::trading
