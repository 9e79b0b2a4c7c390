/*
 * Maps the admin protocol's records between JSON values and structs through tables of members. A
 * Schema specialisation ties a struct field to its JSON key, a decoder and, for some fields, a
 * writer; json::decode_record and json::encode_record work from those tables. Larger records build
 * on smaller ones: a ReadySession decodes its RuntimeDescriptor, which in turn decodes its
 * RuntimeTarget. The functions at the end are the way in for callers, since the specialisations
 * are visible in this source file alone. Checks such as nonzero ids sit in the decoders that the
 * tables name.
 */
#include "client-api/admin/records.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include "client-api/json/record.hpp"

namespace zx::api {

using json::Decoded;
using json::UnknownMembers;
using json::Value;

namespace {

// The order is part of the contract: decode_kind turns index 0 into Exchange, and write_kind picks
// the name by the same index.
constexpr std::array<std::string_view, 2> kKinds = {"Exchange", "Arena"};

bool all_zero(const Bytes16& b) {
    return std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; });
}

// A value that isn't 16 bytes keeps the error from as_bytes16; `message` is used when the bytes
// decode but are all zero. Fifteen zeros and a single 1 pass.
Decoded<Bytes16> nonzero_bytes16(const Value& v, const char* message) {
    auto b = json::as_bytes16(v);
    if (b && all_zero(*b)) return json::decode_fail(message);
    return b;
}

Decoded<Bytes16> decode_boot_epoch(const Value& v) {
    return nonzero_bytes16(v, "boot epoch must be nonzero");
}

Decoded<Bytes16> decode_session_token(const Value& v) {
    return nonzero_bytes16(v, "session token must be nonzero");
}

Decoded<RuntimeKind> decode_kind(const Value& v) {
    auto i = json::as_name(v, kKinds);
    if (!i) return std::unexpected(std::move(i).error());
    // With two names the index is 0 or 1, so anything but 0 means Arena. A third entry in kKinds
    // would need its own case here.
    return *i == 0 ? RuntimeKind::Exchange : RuntimeKind::Arena;
}

// Tagged outcome objects: {"outcome": name, "<content_key>": anything}, or [name, content].
constexpr auto outcome_reader(std::string_view content_key,
                              std::span<const std::string_view> variants) {
    // The lambda keeps views, not copies, of the key and the names. Both must outlive it, which
    // holds for the string literals and namespace-level arrays passed below.
    return [content_key, variants](const Value& v) -> Decoded<Outcome> {
        auto t = json::read_adjacent(v, "outcome", content_key, UnknownMembers::Reject);
        if (!t) return std::unexpected(std::move(t).error());
        // The tag is kept as text instead of becoming an enum, so it is compared with the
        // permitted names here; an unlisted one fails the decode.
        if (std::find(variants.begin(), variants.end(), t->tag) == variants.end()) {
            return std::unexpected(json::unknown_variant(t->tag, variants).within("outcome"));
        }
        Outcome out{t->tag, std::nullopt};
        // Absent content and an explicit null both end as nullopt.
        // {"outcome":"Unknown","detail":null} is therefore written back as {"outcome":"Unknown"},
        // without the detail key.
        if (t->content != nullptr && !t->content->is_null()) out.content = *t->content;
        return out;
    };
}

// The counterpart of outcome_reader. A member has to give both the same content key, or its
// written form would not read back. The outcome name is written as it stands, with no check
// against the permitted names.
constexpr auto outcome_writer(std::string_view content_key) {
    return [content_key](const Outcome& o, const json::WriteOptions&) {
        Value v = Value::object().add("outcome", Value::string(o.outcome));
        if (o.content) v.add(std::string(content_key), *o.content);
        return v;
    };
}

// Funding has no "NotAttempted", so that name is refused in a FundingReceipt but accepted in a
// RevocationReceipt.
constexpr std::array<std::string_view, 3> kFundingOutcomes = {"Completed", "Rejected", "Unknown"};
constexpr std::array<std::string_view, 4> kApplicationOutcomes = {"Applied", "Rejected", "Unknown",
                                                                  "NotAttempted"};

// Two failures are told apart: a value that isn't a string is a type error, while a string that
// parse_socket_address refuses is a value error.
Decoded<SocketAddress> decode_socket_address(const Value& v) {
    const auto* s = v.if_string();
    if (s == nullptr) return std::unexpected(json::invalid_type(v, "socket address"));
    auto addr = parse_socket_address(*s);
    if (!addr) return std::unexpected(json::invalid_value(v, "socket address"));
    return *addr;
}

Value write_socket_address(const SocketAddress& a, const json::WriteOptions&) {
    return Value::string(a.to_string());
}

// Writes the capitalised protocol name, which decode_kind reads back. The lower-case form from
// kind_text would not match kKinds.
Value write_kind(RuntimeKind k, const json::WriteOptions&) {
    return Value::string(std::string(kKinds[k == RuntimeKind::Exchange ? 0 : 1]));
}

}  // namespace
}  // namespace zx::api

namespace zx::json {

using namespace zx::api;

// Identifies one runtime by id and boot epoch. Both decoders refuse zero, so a default-constructed
// RuntimeTarget can't come out of a successful decode. The specialisations stand ahead of the
// functions that use them because C++ wants an explicit specialisation declared before a use that
// would instantiate it.
template <>
struct Schema<RuntimeTarget> {
    static constexpr std::string_view name = "RuntimeTarget";
    static constexpr UnknownMembers unknown = UnknownMembers::Reject;
    static constexpr auto members = std::tuple{
        required<&RuntimeTarget::runtime_id>("runtime_id", as_nonzero_u64),
        required<&RuntimeTarget::boot_epoch>("boot_epoch", decode_boot_epoch),
    };
};

template <>
struct Schema<RuntimeCapabilities> {
    static constexpr std::string_view name = "RuntimeCapabilities";
    static constexpr UnknownMembers unknown = UnknownMembers::Reject;
    static constexpr auto members = std::tuple{
        required<&RuntimeCapabilities::tcp>("tcp", as_bool),
        required<&RuntimeCapabilities::shm>("shm", as_bool),
    };
};

// The three optional members land in std::optional fields, so an endpoint that isn't offered stays
// distinct from an empty string.
template <>
struct Schema<RuntimeEndpoints> {
    static constexpr std::string_view name = "RuntimeEndpoints";
    static constexpr UnknownMembers unknown = UnknownMembers::Reject;
    static constexpr auto members = std::tuple{
        required<&RuntimeEndpoints::control>("control", as_string),
        required<&RuntimeEndpoints::observer>("observer", as_string),
        optional<&RuntimeEndpoints::market_relay>("market_relay", as_string),
        optional<&RuntimeEndpoints::arena_service>("arena_service", as_string),
        optional<&RuntimeEndpoints::arena_ingress>("arena_ingress", as_string),
    };
};

// market_data is parsed into a SocketAddress while decoding and so needs its own writer; ingress
// stays text, and a malformed address there isn't noticed at this point.
template <>
struct Schema<BookEndpoints> {
    static constexpr std::string_view name = "BookEndpoints";
    static constexpr UnknownMembers unknown = UnknownMembers::Reject;
    static constexpr auto members = std::tuple{
        required<&BookEndpoints::book_id>("book_id", as_nonzero_u64),
        required<&BookEndpoints::ingress>("ingress", as_string),
        required<&BookEndpoints::market_data>("market_data", decode_socket_address,
                                              write_socket_address),
    };
};

// kind carries an explicit writer because the enum travels as a name. The nested records go
// through their own schemas, so their rules on unknown members and zero ids apply here too.
template <>
struct Schema<RuntimeDescriptor> {
    static constexpr std::string_view name = "RuntimeDescriptor";
    static constexpr UnknownMembers unknown = UnknownMembers::Reject;
    static constexpr auto members = std::tuple{
        required<&RuntimeDescriptor::target>("target", decode_runtime_target),
        required<&RuntimeDescriptor::kind>("kind", decode_kind, write_kind),
        required<&RuntimeDescriptor::wire_schema>("wire_schema", as_u16),
        required<&RuntimeDescriptor::capabilities>("capabilities",
                                                   decode_record<RuntimeCapabilities>),
        required<&RuntimeDescriptor::endpoints>("endpoints", decode_record<RuntimeEndpoints>),
        required<&RuntimeDescriptor::books>("books", array_of(decode_record<BookEndpoints>)),
    };
};

// Unknown members are ignored here and in AssetDescription, unlike in the other records of this
// file. An extra key in an asset's spec leaves a session readable, whereas one in its runtime
// descriptor does not. Ignored keys have no field to live in, so encoding the record again drops
// them.
template <>
struct Schema<AssetSpec> {
    static constexpr std::string_view name = "AssetSpec";
    static constexpr UnknownMembers unknown = UnknownMembers::Ignore;
    static constexpr auto members = std::tuple{
        required<&AssetSpec::fees>("fees", decode_fee_config),
        required<&AssetSpec::risk>("risk", decode_risk_config),
        required<&AssetSpec::margins>("margins", decode_margin_config),
        required<&AssetSpec::market_structure>("market_structure", decode_market_structure),
    };
};

// Both ports are 16-bit, so 65535 is the largest accepted. description is kept as a raw JSON
// value, with no shape imposed on it.
template <>
struct Schema<AssetDescription> {
    static constexpr std::string_view name = "AssetDescription";
    static constexpr UnknownMembers unknown = UnknownMembers::Ignore;
    static constexpr auto members = std::tuple{
        required<&AssetDescription::asset_id>("asset_id", as_u64),
        required<&AssetDescription::symbol>("symbol", as_string),
        required<&AssetDescription::port>("port", as_u16),
        required<&AssetDescription::ingress_port>("ingress_port", as_u16),
        required<&AssetDescription::spec>("spec", decode_record<AssetSpec>),
        optional<&AssetDescription::description>("description", as_value),
    };
};

// Joins the runtime, the login's token and the tradable assets in one record. A zero user_id or an
// all-zero token fails the decode, and bank_asset_id may be left out but not be zero. The expiry
// is taken as given, with no comparison against a clock.
template <>
struct Schema<ReadySession> {
    static constexpr std::string_view name = "ReadySession";
    static constexpr UnknownMembers unknown = UnknownMembers::Reject;
    static constexpr bool sequence = true;
    static constexpr auto members = std::tuple{
        required<&ReadySession::runtime>("runtime", decode_runtime_descriptor),
        required<&ReadySession::user_id>("user_id", as_nonzero_u64),
        required<&ReadySession::token>("token", decode_session_token),
        required<&ReadySession::expires_at_unix_ns>("expires_at_unix_ns", as_u64),
        required<&ReadySession::permissions>("permissions", as_u8),
        required<&ReadySession::arena_quota>("arena_quota", as_u32),
        required<&ReadySession::max_traders>("max_traders", as_u32),
        required<&ReadySession::assets>("assets", array_of(decode_asset_description)),
        optional<&ReadySession::bank_asset_id>("bank_asset_id", as_nonzero_u64),
    };
};

// The reader and the writer of result share the key "detail"; RevocationReceipt uses "reason" for
// the same purpose.
template <>
struct Schema<FundingReceipt> {
    static constexpr std::string_view name = "FundingReceipt";
    static constexpr UnknownMembers unknown = UnknownMembers::Reject;
    static constexpr auto members = std::tuple{
        required<&FundingReceipt::target>("target", decode_runtime_target),
        required<&FundingReceipt::request_id>("request_id", as_nonzero_u64),
        required<&FundingReceipt::result>("result", outcome_reader("detail", kFundingOutcomes),
                                          outcome_writer("detail")),
    };
};

template <>
struct Schema<RegistrationReceipt> {
    static constexpr std::string_view name = "RegistrationReceipt";
    static constexpr UnknownMembers unknown = UnknownMembers::Reject;
    static constexpr auto members = std::tuple{
        required<&RegistrationReceipt::user_id>("user_id", as_nonzero_u64),
        required<&RegistrationReceipt::funding>("funding", decode_record<FundingReceipt>),
    };
};

// The outer runtime_id is decoded with as_u64 and may be zero, while the id inside target may not.
template <>
struct Schema<RevocationReceipt> {
    static constexpr std::string_view name = "RevocationReceipt";
    static constexpr UnknownMembers unknown = UnknownMembers::Reject;
    static constexpr auto members = std::tuple{
        required<&RevocationReceipt::runtime_id>("runtime_id", as_u64),
        required<&RevocationReceipt::target>("target", decode_runtime_target),
        required<&RevocationReceipt::outcome>(
            "outcome", outcome_reader("reason", kApplicationOutcomes), outcome_writer("reason")),
    };
};

// The schema name equals the response tag PasswordResetReceipt::kTag, not the name of the struct.
template <>
struct Schema<PasswordResetReceipt> {
    static constexpr std::string_view name = "PasswordReset";
    static constexpr UnknownMembers unknown = UnknownMembers::Reject;
    static constexpr auto members = std::tuple{
        required<&PasswordResetReceipt::user_id>("user_id", as_nonzero_u64),
        required<&PasswordResetReceipt::revocations>("revocations",
                                                     array_of(decode_record<RevocationReceipt>)),
    };
};

}  // namespace zx::json

namespace zx::api {

// Lower-case text for messages and arguments; the JSON form comes from kKinds.
std::string_view kind_text(RuntimeKind kind) {
    return kind == RuntimeKind::Exchange ? "exchange" : "arena";
}

// Also serves as the member decoder for the target fields in the tables above, so a target obeys
// the same rules alone or nested.
Decoded<RuntimeTarget> decode_runtime_target(const Value& v) {
    return json::decode_record<RuntimeTarget>(v);
}
Decoded<RuntimeDescriptor> decode_runtime_descriptor(const Value& v) {
    return json::decode_record<RuntimeDescriptor>(v);
}
Decoded<AssetDescription> decode_asset_description(const Value& v) {
    return json::decode_record<AssetDescription>(v);
}
// Decodes the record itself, without the response tag around it.
Decoded<ReadySession> decode_ready_session(const Value& v) {
    return json::decode_record<ReadySession>(v);
}
Decoded<RegistrationReceipt> decode_registration_receipt(const Value& v) {
    return json::decode_record<RegistrationReceipt>(v);
}
Decoded<PasswordResetReceipt> decode_password_reset(const Value& v) {
    return json::decode_record<PasswordResetReceipt>(v);
}

// The overloads let callers write encode(x) without naming a schema. Fields that have a writer in
// their table, such as kind and market_data, are written through it.
Value encode(const RuntimeTarget& v) {
    return json::encode_record(v);
}
Value encode(const RuntimeDescriptor& v) {
    return json::encode_record(v);
}
// A spec can be encoded by itself, but it is decoded here as part of an AssetDescription.
Value encode(const AssetSpec& v) {
    return json::encode_record(v);
}
Value encode(const AssetDescription& v) {
    return json::encode_record(v);
}
Value encode(const ReadySession& v) {
    return json::encode_record(v);
}
Value encode(const RegistrationReceipt& v) {
    return json::encode_record(v);
}
Value encode(const PasswordResetReceipt& v) {
    return json::encode_record(v);
}

}  // namespace zx::api
