#pragma once
// Requests and responses of the arena service, with their JSON forms.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client-api/admin/records.hpp"
#include "client-api/arena/config.hpp"
#include "client-api/json/decode.hpp"
#include "client-api/json/value.hpp"
#include "common/error.hpp"

namespace zx::api {

enum class ArenaPhase : std::uint8_t { BookOnly, Auction, Trade, Suspended };
std::string_view phase_name(ArenaPhase p);

struct ArenaConfig {
    std::optional<json::Value> info;
    std::optional<std::uint8_t> num_traders;
    std::optional<std::uint64_t> generator_cash;
    std::optional<std::uint64_t> generator_inventory;
    std::optional<std::uint64_t> trader_cash;
    std::optional<std::uint64_t> trader_inventory;
    std::optional<std::uint64_t> joiner_cash;
    std::optional<std::uint64_t> joiner_inventory;
    std::optional<std::uint8_t> joiner_num_traders;
    std::optional<std::uint8_t> max_participants;
    std::optional<std::uint32_t> lifetime_minutes;
    std::optional<RiskConfig> risk;
    std::optional<FeeConfig> fees;
    std::optional<MarginConfig> margins;
    std::optional<MarketStructureConfig> market_structure;
    std::optional<std::uint64_t> max_updates_per_second;
    std::optional<json::Value> generator_metadata;
    std::optional<json::Value> trader_metadata;
};

struct ArenaRole {
    enum class Kind : std::uint8_t { Generator, Trader };
    Kind kind = Kind::Generator;
    std::uint8_t trader = 0;  // the trader number, for Kind::Trader
    bool operator==(const ArenaRole&) const = default;
};

struct ArenaCredential {
    ArenaRole role;
    std::string username;
    std::uint64_t user_id = 0;
    json::U128 token = 0;  // a secret: never shown or logged
    // When an object with a string member "label", that is the participant's display label.
    std::optional<json::Value> metadata;
};

struct Endowment {
    std::uint64_t cash = 0;
    std::uint64_t inventory = 0;
    bool operator==(const Endowment&) const = default;
};

struct ArenaCreatedReport {
    RuntimeTarget runtime;
    std::string ingress;
    std::uint64_t arena_id = 0;
    std::uint64_t asset_id = 0;
    std::uint64_t owner_user_id = 0;
    std::vector<ArenaCredential> credentials;
    std::string market_data_multicast_addr;
    std::uint16_t ingress_port = 0;
    std::string invite_code;
    std::map<std::uint64_t, Endowment> initial_endowments;  // by user id
    std::uint64_t reference_price = 0;
    std::optional<json::Value> info;
};

struct ArenaStatusReport {
    std::uint64_t arena_id = 0;
    std::uint64_t asset_id = 0;
    std::uint64_t owner_user_id = 0;
    std::string lifecycle;
    std::uint8_t num_traders = 0;
    std::uint8_t num_participants = 0;
    std::string invite_code;
    std::int64_t created_at_ms = 0;
    std::uint16_t market_data_port = 0;
    // When an object with a string member "name", that is the arena's display name.
    std::optional<json::Value> info;
};

// The content of "Joined" and "MyCredentials".
struct ArenaMembership {
    RuntimeTarget runtime;
    std::string ingress;
    std::uint64_t arena_id = 0;
    std::uint64_t asset_id = 0;
    std::vector<ArenaCredential> credentials;
    std::string market_data_multicast_addr;
    std::uint16_t ingress_port = 0;
};

namespace arena {

// Requests and responses: each names the variant it travels as (`kTag`).
struct Create {
    static constexpr std::string_view kTag = "Create";
    ArenaConfig config;
};
struct Join {
    static constexpr std::string_view kTag = "Join";
    std::string invite_code;
    std::optional<std::uint8_t> num_traders;
    std::optional<json::Value> trader_metadata;
};
struct Leave {
    static constexpr std::string_view kTag = "Leave";
    std::uint64_t arena_id = 0;
};
struct Transition {
    static constexpr std::string_view kTag = "Transition";
    std::uint64_t arena_id = 0;
    ArenaPhase target = ArenaPhase::BookOnly;
};
struct Destroy {
    static constexpr std::string_view kTag = "Destroy";
    std::uint64_t arena_id = 0;
};
struct ListMine {
    static constexpr std::string_view kTag = "ListMine";
};
struct GetMyQuota {
    static constexpr std::string_view kTag = "GetMyQuota";
};
struct GetInfo {
    static constexpr std::string_view kTag = "GetInfo";
    std::uint64_t arena_id = 0;
};
struct GetMyCredentials {
    static constexpr std::string_view kTag = "GetMyCredentials";
    std::uint64_t arena_id = 0;
};

// Responses.
struct Created {
    static constexpr std::string_view kTag = "Created";
    ArenaCreatedReport report;
};
struct Joined {
    static constexpr std::string_view kTag = "Joined";
    ArenaMembership membership;
};
struct Left {
    static constexpr std::string_view kTag = "Left";
    std::uint64_t arena_id = 0;
};
struct TransitionAck {
    static constexpr std::string_view kTag = "TransitionAck";
    std::uint64_t arena_id = 0;
    std::string lifecycle;
};
struct Destroyed {
    static constexpr std::string_view kTag = "Destroyed";
    std::uint64_t arena_id = 0;
};
struct ArenaList {
    static constexpr std::string_view kTag = "ArenaList";
    std::vector<ArenaStatusReport> arenas;
};
struct Quota {
    static constexpr std::string_view kTag = "Quota";
    std::uint8_t max_arenas = 0;
    std::uint8_t max_traders = 0;
    std::uint8_t current_arenas = 0;
};
struct Info {
    static constexpr std::string_view kTag = "Info";
    ArenaCreatedReport report;
};
struct MyCredentials {
    static constexpr std::string_view kTag = "MyCredentials";
    ArenaMembership membership;
};
struct ErrorReply {
    static constexpr std::string_view kTag = "Error";
    std::string text;
};
// The service could not tell whether the request was applied.
struct UnknownReply {
    static constexpr std::string_view kTag = "Unknown";
    std::string text;
};

}  // namespace arena

using ArenaServiceRequest =
    std::variant<arena::Create, arena::Join, arena::Leave, arena::Transition, arena::Destroy,
                 arena::ListMine, arena::GetMyQuota, arena::GetInfo, arena::GetMyCredentials>;

using ArenaServiceResponse =
    std::variant<arena::Created, arena::Joined, arena::Left, arena::TransitionAck, arena::Destroyed,
                 arena::ArenaList, arena::Quota, arena::Info, arena::MyCredentials,
                 arena::ErrorReply, arena::UnknownReply>;

std::string_view request_name(const ArenaServiceRequest& r);
std::string_view response_status(const ArenaServiceResponse& r);

// Compact, externally tagged: "ListMine", {"GetInfo":{"arena_id":7}}. Optional members are
// written as null.
json::Value encode_request(const ArenaServiceRequest& r);
std::string serialize_request(const ArenaServiceRequest& r);
json::Decoded<ArenaServiceRequest> decode_request(const json::Value& v);

// One response document: {"status": name, "data": content} (other members ignored) or
// [name, content]. The error's message is the reader's reason.
Result<ArenaServiceResponse> parse_response(std::string_view body);
json::Decoded<ArenaServiceResponse> decode_response(const json::Value& v);

enum class Tokens : std::uint8_t { Show, Redact };
inline constexpr std::string_view kRedacted = "<redacted>";
// The response's content; with Tokens::Redact every credential token is replaced by kRedacted.
json::Value encode_response_content(const ArenaServiceResponse& r, Tokens tokens);
std::string serialize_response(const ArenaServiceResponse& r);
// "Destroyed {\"arena_id\":3}": variant name and content, tokens redacted. For messages.
std::string describe_response(const ArenaServiceResponse& r);

}  // namespace zx::api
