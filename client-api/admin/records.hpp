#pragma once
// The records of the admin protocol: runtime descriptors, sessions, assets and receipts.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client-api/admin/socket_address.hpp"
#include "client-api/arena/config.hpp"
#include "client-api/json/decode.hpp"
#include "client-api/json/value.hpp"

namespace zx::api {

enum class RuntimeKind : std::uint8_t { Exchange, Arena };

// "exchange" / "arena", as messages and selection arguments write it.
std::string_view kind_text(RuntimeKind kind);

using Bytes16 = std::array<std::uint8_t, 16>;

struct RuntimeTarget {
    std::uint64_t runtime_id = 0;
    Bytes16 boot_epoch{};
    bool operator==(const RuntimeTarget&) const = default;
};

struct RuntimeCapabilities {
    bool tcp = false;
    bool shm = false;
    bool operator==(const RuntimeCapabilities&) const = default;
};

struct RuntimeEndpoints {
    std::string control;
    std::string observer;
    std::optional<std::string> market_relay;
    std::optional<std::string> arena_service;
    std::optional<std::string> arena_ingress;
    bool operator==(const RuntimeEndpoints&) const = default;
};

struct BookEndpoints {
    std::uint64_t book_id = 0;  // the asset the book trades
    std::string ingress;
    SocketAddress market_data;
    bool operator==(const BookEndpoints&) const = default;
};

struct RuntimeDescriptor {
    RuntimeTarget target;
    RuntimeKind kind = RuntimeKind::Exchange;
    std::uint16_t wire_schema = 0;
    RuntimeCapabilities capabilities;
    RuntimeEndpoints endpoints;
    std::vector<BookEndpoints> books;
    bool operator==(const RuntimeDescriptor&) const = default;
};

struct AssetSpec {
    FeeConfig fees;
    RiskConfig risk;
    MarginConfig margins;
    MarketStructureConfig market_structure;
    bool operator==(const AssetSpec&) const = default;
};

struct AssetDescription {
    std::uint64_t asset_id = 0;
    std::string symbol;
    std::uint16_t port = 0;
    std::uint16_t ingress_port = 0;
    AssetSpec spec;
    // Free-form; when an object, its string members "name" and "detail" describe the asset.
    std::optional<json::Value> description;
    bool operator==(const AssetDescription&) const = default;
};

struct ReadySession {
    // Its name as an admin response.
    static constexpr std::string_view kTag = "Ready";
    RuntimeDescriptor runtime;
    std::uint64_t user_id = 0;
    Bytes16 token{};
    std::uint64_t expires_at_unix_ns = 0;
    std::uint8_t permissions = 0;
    std::uint32_t arena_quota = 0;
    std::uint32_t max_traders = 0;
    std::vector<AssetDescription> assets;
    std::optional<std::uint64_t> bank_asset_id;
};

// A tagged outcome the client recognises but never inspects.
struct Outcome {
    std::string outcome;
    std::optional<json::Value> content;
};

struct FundingReceipt {
    RuntimeTarget target;
    std::uint64_t request_id = 0;
    Outcome result;  // "Completed", "Rejected" or "Unknown"; content under "detail"
};

struct RegistrationReceipt {
    // Its name as an admin response.
    static constexpr std::string_view kTag = "Registered";
    std::uint64_t user_id = 0;
    FundingReceipt funding;
};

struct RevocationReceipt {
    std::uint64_t runtime_id = 0;
    RuntimeTarget target;
    Outcome outcome;  // "Applied", "Rejected", "Unknown" or "NotAttempted"; content under "reason"
};

struct PasswordResetReceipt {
    // Its name as an admin response.
    static constexpr std::string_view kTag = "PasswordReset";
    std::uint64_t user_id = 0;
    std::vector<RevocationReceipt> revocations;
};

json::Decoded<RuntimeTarget> decode_runtime_target(const json::Value& v);
json::Decoded<RuntimeDescriptor> decode_runtime_descriptor(const json::Value& v);
json::Decoded<AssetDescription> decode_asset_description(const json::Value& v);
json::Decoded<ReadySession> decode_ready_session(const json::Value& v);
json::Decoded<RegistrationReceipt> decode_registration_receipt(const json::Value& v);
json::Decoded<PasswordResetReceipt> decode_password_reset(const json::Value& v);

json::Value encode(const RuntimeTarget& v);
json::Value encode(const RuntimeDescriptor& v);
json::Value encode(const AssetSpec& v);
json::Value encode(const AssetDescription& v);
json::Value encode(const ReadySession& v);
json::Value encode(const RegistrationReceipt& v);
json::Value encode(const PasswordResetReceipt& v);

}  // namespace zx::api
