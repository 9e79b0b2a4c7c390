#include "client-api/admin/records.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace zx::api {

using json::Decoded;
using json::Fields;
using json::UnknownMembers;
using json::Value;

namespace {

constexpr std::array<std::string_view, 2> kKinds = {"Exchange", "Arena"};

bool all_zero(const Bytes16& b) {
    return std::all_of(b.begin(), b.end(), [](std::uint8_t x) { return x == 0; });
}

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
    return *i == 0 ? RuntimeKind::Exchange : RuntimeKind::Arena;
}

Decoded<RuntimeCapabilities> decode_capabilities(const Value& v) {
    static constexpr std::array<std::string_view, 2> kNames = {"tcp", "shm"};
    Fields f(v, "RuntimeCapabilities", kNames, UnknownMembers::Reject);
    RuntimeCapabilities out;
    out.tcp = f.req("tcp", json::as_bool);
    out.shm = f.req("shm", json::as_bool);
    return f.finish(out);
}

Decoded<RuntimeEndpoints> decode_endpoints(const Value& v) {
    static constexpr std::array<std::string_view, 5> kNames = {
        "control", "observer", "market_relay", "arena_service", "arena_ingress"};
    Fields f(v, "RuntimeEndpoints", kNames, UnknownMembers::Reject);
    RuntimeEndpoints out;
    out.control = f.req("control", json::as_string);
    out.observer = f.req("observer", json::as_string);
    out.market_relay = f.opt("market_relay", json::as_string);
    out.arena_service = f.opt("arena_service", json::as_string);
    out.arena_ingress = f.opt("arena_ingress", json::as_string);
    return f.finish(out);
}

Decoded<SocketAddress> decode_socket_address(const Value& v) {
    const auto* s = v.if_string();
    if (s == nullptr) return std::unexpected(json::invalid_type(v, "socket address"));
    auto addr = parse_socket_address(*s);
    if (!addr) return std::unexpected(json::invalid_value(v, "socket address"));
    return *addr;
}

Decoded<BookEndpoints> decode_book(const Value& v) {
    static constexpr std::array<std::string_view, 3> kNames = {"book_id", "ingress", "market_data"};
    Fields f(v, "BookEndpoints", kNames, UnknownMembers::Reject);
    BookEndpoints out;
    out.book_id = f.req("book_id", json::as_nonzero_u64);
    out.ingress = f.req("ingress", json::as_string);
    out.market_data = f.req("market_data", decode_socket_address);
    return f.finish(out);
}

Decoded<AssetSpec> decode_asset_spec(const Value& v) {
    static constexpr std::array<std::string_view, 4> kNames = {"fees", "risk", "margins",
                                                               "market_structure"};
    Fields f(v, "AssetSpec", kNames, UnknownMembers::Ignore);
    AssetSpec out;
    out.fees = f.req("fees", decode_fee_config);
    out.risk = f.req("risk", decode_risk_config);
    out.margins = f.req("margins", decode_margin_config);
    out.market_structure = f.req("market_structure", decode_market_structure);
    return f.finish(out);
}

// Tagged outcome objects: {"outcome": name, "<content_key>": anything}, or [name, content].
auto outcome_reader(std::string_view content_key, std::span<const std::string_view> variants) {
    return [content_key, variants](const Value& v) -> Decoded<Outcome> {
        auto t = json::read_adjacent(v, "outcome", content_key, UnknownMembers::Reject);
        if (!t) return std::unexpected(std::move(t).error());
        if (std::find(variants.begin(), variants.end(), t->tag) == variants.end()) {
            return std::unexpected(json::unknown_variant(t->tag, variants).within("outcome"));
        }
        Outcome out{t->tag, std::nullopt};
        if (t->content != nullptr && !t->content->is_null()) out.content = *t->content;
        return out;
    };
}

constexpr std::array<std::string_view, 3> kFundingOutcomes = {"Completed", "Rejected", "Unknown"};
constexpr std::array<std::string_view, 4> kApplicationOutcomes = {"Applied", "Rejected", "Unknown",
                                                                  "NotAttempted"};

Decoded<FundingReceipt> decode_funding_receipt(const Value& v) {
    static constexpr std::array<std::string_view, 3> kNames = {"target", "request_id", "result"};
    Fields f(v, "FundingReceipt", kNames, UnknownMembers::Reject);
    FundingReceipt out;
    out.target = f.req("target", decode_runtime_target);
    out.request_id = f.req("request_id", json::as_nonzero_u64);
    out.result = f.req("result", outcome_reader("detail", kFundingOutcomes));
    return f.finish(out);
}

Decoded<RevocationReceipt> decode_revocation_receipt(const Value& v) {
    static constexpr std::array<std::string_view, 3> kNames = {"runtime_id", "target", "outcome"};
    Fields f(v, "RevocationReceipt", kNames, UnknownMembers::Reject);
    RevocationReceipt out;
    out.runtime_id = f.req("runtime_id", json::as_u64);
    out.target = f.req("target", decode_runtime_target);
    out.outcome = f.req("outcome", outcome_reader("reason", kApplicationOutcomes));
    return f.finish(out);
}

Value bytes_value(const Bytes16& b) {
    Value arr = Value::array();
    for (auto x : b)
        arr.push(Value::uint(x));
    return arr;
}

Value optional_string(const std::optional<std::string>& s) {
    return s ? Value::string(*s) : Value::null();
}

}  // namespace

std::string_view kind_text(RuntimeKind kind) {
    return kind == RuntimeKind::Exchange ? "exchange" : "arena";
}

Decoded<RuntimeTarget> decode_runtime_target(const Value& v) {
    static constexpr std::array<std::string_view, 2> kNames = {"runtime_id", "boot_epoch"};
    Fields f(v, "RuntimeTarget", kNames, UnknownMembers::Reject);
    RuntimeTarget out;
    out.runtime_id = f.req("runtime_id", json::as_nonzero_u64);
    out.boot_epoch = f.req("boot_epoch", decode_boot_epoch);
    return f.finish(out);
}

Decoded<RuntimeDescriptor> decode_runtime_descriptor(const Value& v) {
    static constexpr std::array<std::string_view, 6> kNames = {
        "target", "kind", "wire_schema", "capabilities", "endpoints", "books"};
    Fields f(v, "RuntimeDescriptor", kNames, UnknownMembers::Reject);
    RuntimeDescriptor out;
    out.target = f.req("target", decode_runtime_target);
    out.kind = f.req("kind", decode_kind);
    out.wire_schema = f.req("wire_schema", json::as_u16);
    out.capabilities = f.req("capabilities", decode_capabilities);
    out.endpoints = f.req("endpoints", decode_endpoints);
    out.books = f.req("books", json::array_of(decode_book));
    return f.finish(std::move(out));
}

Decoded<AssetDescription> decode_asset_description(const Value& v) {
    static constexpr std::array<std::string_view, 6> kNames = {
        "asset_id", "symbol", "port", "ingress_port", "spec", "description"};
    Fields f(v, "AssetDescription", kNames, UnknownMembers::Ignore);
    AssetDescription out;
    out.asset_id = f.req("asset_id", json::as_u64);
    out.symbol = f.req("symbol", json::as_string);
    out.port = f.req("port", json::as_u16);
    out.ingress_port = f.req("ingress_port", json::as_u16);
    out.spec = f.req("spec", decode_asset_spec);
    out.description = f.opt("description", json::as_value);
    return f.finish(std::move(out));
}

Decoded<ReadySession> decode_ready_session(const Value& v) {
    static constexpr std::array<std::string_view, 9> kNames = {
        "runtime",     "user_id",     "token",  "expires_at_unix_ns", "permissions",
        "arena_quota", "max_traders", "assets", "bank_asset_id"};
    Fields f(v, "ReadySession", kNames, UnknownMembers::Reject, /*accept_sequence=*/true);
    ReadySession out;
    out.runtime = f.req("runtime", decode_runtime_descriptor);
    out.user_id = f.req("user_id", json::as_nonzero_u64);
    out.token = f.req("token", decode_session_token);
    out.expires_at_unix_ns = f.req("expires_at_unix_ns", json::as_u64);
    out.permissions = f.req("permissions", json::as_u8);
    out.arena_quota = f.req("arena_quota", json::as_u32);
    out.max_traders = f.req("max_traders", json::as_u32);
    out.assets = f.req("assets", json::array_of(decode_asset_description));
    out.bank_asset_id = f.opt("bank_asset_id", json::as_nonzero_u64);
    return f.finish(std::move(out));
}

Decoded<RegistrationReceipt> decode_registration_receipt(const Value& v) {
    static constexpr std::array<std::string_view, 2> kNames = {"user_id", "funding"};
    Fields f(v, "RegistrationReceipt", kNames, UnknownMembers::Reject);
    RegistrationReceipt out;
    out.user_id = f.req("user_id", json::as_nonzero_u64);
    out.funding = f.req("funding", decode_funding_receipt);
    return f.finish(std::move(out));
}

Decoded<PasswordResetReceipt> decode_password_reset(const Value& v) {
    static constexpr std::array<std::string_view, 2> kNames = {"user_id", "revocations"};
    Fields f(v, "PasswordReset", kNames, UnknownMembers::Reject);
    PasswordResetReceipt out;
    out.user_id = f.req("user_id", json::as_nonzero_u64);
    out.revocations = f.req("revocations", json::array_of(decode_revocation_receipt));
    return f.finish(std::move(out));
}

Value encode(const RuntimeTarget& v) {
    return Value::object()
        .add("runtime_id", Value::uint(v.runtime_id))
        .add("boot_epoch", bytes_value(v.boot_epoch));
}

Value encode(const RuntimeDescriptor& v) {
    Value books = Value::array();
    for (const auto& b : v.books) {
        books.push(Value::object()
                       .add("book_id", Value::uint(b.book_id))
                       .add("ingress", Value::string(b.ingress))
                       .add("market_data", Value::string(b.market_data.to_string())));
    }
    return Value::object()
        .add("target", encode(v.target))
        .add("kind", Value::string(v.kind == RuntimeKind::Exchange ? "Exchange" : "Arena"))
        .add("wire_schema", Value::uint(v.wire_schema))
        .add("capabilities", Value::object()
                                 .add("tcp", Value::boolean(v.capabilities.tcp))
                                 .add("shm", Value::boolean(v.capabilities.shm)))
        .add("endpoints", Value::object()
                              .add("control", Value::string(v.endpoints.control))
                              .add("observer", Value::string(v.endpoints.observer))
                              .add("market_relay", optional_string(v.endpoints.market_relay))
                              .add("arena_service", optional_string(v.endpoints.arena_service))
                              .add("arena_ingress", optional_string(v.endpoints.arena_ingress)))
        .add("books", std::move(books));
}

Value encode(const AssetSpec& v) {
    return Value::object()
        .add("fees", encode(v.fees))
        .add("risk", encode(v.risk))
        .add("margins", encode(v.margins))
        .add("market_structure", encode(v.market_structure));
}

Value encode(const AssetDescription& v) {
    return Value::object()
        .add("asset_id", Value::uint(v.asset_id))
        .add("symbol", Value::string(v.symbol))
        .add("port", Value::uint(v.port))
        .add("ingress_port", Value::uint(v.ingress_port))
        .add("spec", encode(v.spec))
        .add("description", v.description.value_or(Value::null()));
}

Value encode(const ReadySession& v) {
    Value assets = Value::array();
    for (const auto& a : v.assets)
        assets.push(encode(a));
    return Value::object()
        .add("runtime", encode(v.runtime))
        .add("user_id", Value::uint(v.user_id))
        .add("token", bytes_value(v.token))
        .add("expires_at_unix_ns", Value::uint(v.expires_at_unix_ns))
        .add("permissions", Value::uint(v.permissions))
        .add("arena_quota", Value::uint(v.arena_quota))
        .add("max_traders", Value::uint(v.max_traders))
        .add("assets", std::move(assets))
        .add("bank_asset_id", v.bank_asset_id ? Value::uint(*v.bank_asset_id) : Value::null());
}

}  // namespace zx::api
