#include "client-api/arena/messages.hpp"

#include <array>
#include <string_view>

#include "client-api/json/reader.hpp"

namespace zx::api {

using json::Decoded;
using json::Fields;
using json::UnknownMembers;
using json::Value;

namespace {

constexpr std::array<std::string_view, 4> kPhases = {"BookOnly", "Auction", "Trade", "Suspended"};
constexpr std::array<std::string_view, 9> kRequests = {"Create",     "Join",    "Leave",
                                                       "Transition", "Destroy", "ListMine",
                                                       "GetMyQuota", "GetInfo", "GetMyCredentials"};
constexpr std::array<std::string_view, 11> kStatuses = {
    "Created", "Joined", "Left",          "TransitionAck", "Destroyed", "ArenaList",
    "Quota",   "Info",   "MyCredentials", "Error",         "Unknown"};

template <class T, class R>
Decoded<T> rewrap(Decoded<R>&& r) {
    if (!r) return std::unexpected(std::move(r).error());
    return T(std::move(*r));
}

// ---- reading -------------------------------------------------------------------------------

Decoded<ArenaPhase> decode_phase(const Value& v) {
    auto i = json::as_name(v, kPhases);
    if (!i) return std::unexpected(std::move(i).error());
    return static_cast<ArenaPhase>(*i);
}

Decoded<ArenaRole> decode_role(const Value& v) {
    static constexpr std::array<std::string_view, 2> kRoles = {"Generator", "Trader"};
    auto t = json::read_external(v);
    if (!t) return std::unexpected(std::move(t).error());
    if (t->tag == "Generator" && (t->content == nullptr || t->content->is_null())) {
        return ArenaRole{ArenaRole::Kind::Generator, 0};
    }
    if (t->tag == "Trader" && t->content != nullptr) {
        auto n = json::as_u8(*t->content);
        if (!n) return std::unexpected(std::move(n).error().within("Trader"));
        return ArenaRole{ArenaRole::Kind::Trader, *n};
    }
    if (t->tag == "Generator" || t->tag == "Trader") {
        return std::unexpected(json::invalid_type(v, "ArenaRole"));
    }
    return std::unexpected(json::unknown_variant(t->tag, kRoles));
}

Decoded<ArenaCredential> decode_credential(const Value& v) {
    static constexpr std::array<std::string_view, 5> kNames = {"role", "username", "user_id",
                                                               "token", "metadata"};
    Fields f(v, "ArenaCredential", kNames, UnknownMembers::Ignore);
    ArenaCredential out;
    out.role = f.req("role", decode_role);
    out.username = f.req("username", json::as_string);
    out.user_id = f.req("user_id", json::as_u64);
    out.token = f.req("token", json::as_u128);
    out.metadata = f.opt("metadata", json::as_value);
    return f.finish(std::move(out));
}

// A user id key written in plain decimal, no sign, no leading zeros.
Decoded<std::uint64_t> decode_user_key(const std::string& key) {
    auto v = json::as_u64(Value::raw_number(key));
    bool plain = !key.empty() && key.find_first_not_of("0123456789") == std::string::npos &&
                 (key.size() == 1 || key.front() != '0');
    if (!plain || !v) return std::unexpected(json::invalid_value(Value::string(key), "a user id"));
    return v;
}

Decoded<std::map<std::uint64_t, Endowment>> decode_endowments(const Value& v) {
    const auto* obj = v.if_object();
    if (obj == nullptr) return std::unexpected(json::invalid_type(v, "a map"));
    std::map<std::uint64_t, Endowment> out;
    for (const auto& m : *obj) {
        auto user = decode_user_key(m.key);
        if (!user) return std::unexpected(std::move(user).error());
        const auto* pair = m.value.if_array();
        if (pair == nullptr || pair->size() != 2) {
            return std::unexpected(
                json::invalid_type(m.value, "a tuple of 2 elements").within(m.key));
        }
        auto cash = json::as_u64((*pair)[0]);
        if (!cash) return std::unexpected(std::move(cash).error().within("[0]").within(m.key));
        auto inv = json::as_u64((*pair)[1]);
        if (!inv) return std::unexpected(std::move(inv).error().within("[1]").within(m.key));
        if (!out.emplace(*user, Endowment{*cash, *inv}).second) {
            return json::decode_fail("duplicate user id " + m.key);
        }
    }
    return out;
}

Decoded<ArenaCreatedReport> decode_created(const Value& v) {
    static constexpr std::array<std::string_view, 12> kNames = {"runtime",
                                                                "ingress",
                                                                "arena_id",
                                                                "asset_id",
                                                                "owner_user_id",
                                                                "credentials",
                                                                "market_data_multicast_addr",
                                                                "ingress_port",
                                                                "invite_code",
                                                                "initial_endowments",
                                                                "reference_price",
                                                                "info"};
    Fields f(v, "ArenaCreatedReport", kNames, UnknownMembers::Ignore);
    ArenaCreatedReport out;
    out.runtime = f.req("runtime", decode_runtime_target);
    out.ingress = f.req("ingress", json::as_string);
    out.arena_id = f.req("arena_id", json::as_u64);
    out.asset_id = f.req("asset_id", json::as_u64);
    out.owner_user_id = f.req("owner_user_id", json::as_u64);
    out.credentials = f.req("credentials", json::array_of(decode_credential));
    out.market_data_multicast_addr = f.req("market_data_multicast_addr", json::as_string);
    out.ingress_port = f.req("ingress_port", json::as_u16);
    out.invite_code = f.req("invite_code", json::as_string);
    out.initial_endowments = f.req("initial_endowments", decode_endowments);
    out.reference_price = f.req("reference_price", json::as_u64);
    out.info = f.opt("info", json::as_value);
    return f.finish(std::move(out));
}

Decoded<ArenaMembership> decode_membership(const Value& v) {
    static constexpr std::array<std::string_view, 7> kNames = {
        "runtime",     "ingress",     "arena_id",
        "asset_id",    "credentials", "market_data_multicast_addr",
        "ingress_port"};
    Fields f(v, "ArenaMembership", kNames, UnknownMembers::Ignore);
    ArenaMembership out;
    out.runtime = f.req("runtime", decode_runtime_target);
    out.ingress = f.req("ingress", json::as_string);
    out.arena_id = f.req("arena_id", json::as_u64);
    out.asset_id = f.req("asset_id", json::as_u64);
    out.credentials = f.req("credentials", json::array_of(decode_credential));
    out.market_data_multicast_addr = f.req("market_data_multicast_addr", json::as_string);
    out.ingress_port = f.req("ingress_port", json::as_u16);
    return f.finish(std::move(out));
}

Decoded<ArenaStatusReport> decode_status(const Value& v) {
    static constexpr std::array<std::string_view, 10> kNames = {
        "arena_id",         "asset_id",    "owner_user_id", "lifecycle",        "num_traders",
        "num_participants", "invite_code", "created_at_ms", "market_data_port", "info"};
    Fields f(v, "ArenaStatusReport", kNames, UnknownMembers::Ignore);
    ArenaStatusReport out;
    out.arena_id = f.req("arena_id", json::as_u64);
    out.asset_id = f.req("asset_id", json::as_u64);
    out.owner_user_id = f.req("owner_user_id", json::as_u64);
    out.lifecycle = f.req("lifecycle", json::as_string);
    out.num_traders = f.req("num_traders", json::as_u8);
    out.num_participants = f.req("num_participants", json::as_u8);
    out.invite_code = f.req("invite_code", json::as_string);
    out.created_at_ms = f.req("created_at_ms", json::as_i64);
    out.market_data_port = f.req("market_data_port", json::as_u16);
    out.info = f.opt("info", json::as_value);
    return f.finish(std::move(out));
}

Decoded<std::uint64_t> decode_arena_id_object(const Value& v, std::string_view type) {
    static constexpr std::array<std::string_view, 1> kNames = {"arena_id"};
    Fields f(v, type, kNames, UnknownMembers::Ignore);
    auto id = f.req("arena_id", json::as_u64);
    return f.finish(id);
}

Decoded<ArenaServiceResponse> decode_content(std::size_t status, const Value& v) {
    switch (status) {
        case 0:
            return rewrap<ArenaServiceResponse>(rewrap<arena::Created>(decode_created(v)));
        case 1:
            return rewrap<ArenaServiceResponse>(rewrap<arena::Joined>(decode_membership(v)));
        case 2:
            return rewrap<ArenaServiceResponse>(
                rewrap<arena::Left>(decode_arena_id_object(v, "Left")));
        case 3: {
            static constexpr std::array<std::string_view, 2> kNames = {"arena_id", "lifecycle"};
            Fields f(v, "TransitionAck", kNames, UnknownMembers::Ignore);
            arena::TransitionAck out;
            out.arena_id = f.req("arena_id", json::as_u64);
            out.lifecycle = f.req("lifecycle", json::as_string);
            return f.finish<ArenaServiceResponse>(std::move(out));
        }
        case 4:
            return rewrap<ArenaServiceResponse>(
                rewrap<arena::Destroyed>(decode_arena_id_object(v, "Destroyed")));
        case 5:
            return rewrap<ArenaServiceResponse>(
                rewrap<arena::ArenaList>(json::array_of(decode_status)(v)));
        case 6: {
            static constexpr std::array<std::string_view, 3> kNames = {"max_arenas", "max_traders",
                                                                       "current_arenas"};
            Fields f(v, "Quota", kNames, UnknownMembers::Ignore);
            arena::Quota out;
            out.max_arenas = f.req("max_arenas", json::as_u8);
            out.max_traders = f.req("max_traders", json::as_u8);
            out.current_arenas = f.req("current_arenas", json::as_u8);
            return f.finish<ArenaServiceResponse>(out);
        }
        case 7:
            return rewrap<ArenaServiceResponse>(rewrap<arena::Info>(decode_created(v)));
        case 8:
            return rewrap<ArenaServiceResponse>(rewrap<arena::MyCredentials>(decode_membership(v)));
        case 9:
            return rewrap<ArenaServiceResponse>(rewrap<arena::ErrorReply>(json::as_string(v)));
        default:
            return rewrap<ArenaServiceResponse>(rewrap<arena::UnknownReply>(json::as_string(v)));
    }
}

Decoded<ArenaConfig> decode_config(const Value& v) {
    static constexpr std::array<std::string_view, 18> kNames = {"info",
                                                                "num_traders",
                                                                "generator_cash",
                                                                "generator_inventory",
                                                                "trader_cash",
                                                                "trader_inventory",
                                                                "joiner_cash",
                                                                "joiner_inventory",
                                                                "joiner_num_traders",
                                                                "max_participants",
                                                                "lifetime_minutes",
                                                                "risk",
                                                                "fees",
                                                                "margins",
                                                                "market_structure",
                                                                "max_updates_per_second",
                                                                "generator_metadata",
                                                                "trader_metadata"};
    Fields f(v, "ArenaConfig", kNames, UnknownMembers::Ignore);
    ArenaConfig c;
    c.info = f.opt("info", json::as_value);
    c.num_traders = f.opt("num_traders", json::as_u8);
    c.generator_cash = f.opt("generator_cash", json::as_u64);
    c.generator_inventory = f.opt("generator_inventory", json::as_u64);
    c.trader_cash = f.opt("trader_cash", json::as_u64);
    c.trader_inventory = f.opt("trader_inventory", json::as_u64);
    c.joiner_cash = f.opt("joiner_cash", json::as_u64);
    c.joiner_inventory = f.opt("joiner_inventory", json::as_u64);
    c.joiner_num_traders = f.opt("joiner_num_traders", json::as_u8);
    c.max_participants = f.opt("max_participants", json::as_u8);
    c.lifetime_minutes = f.opt("lifetime_minutes", json::as_u32);
    c.risk = f.opt("risk", decode_risk_config);
    c.fees = f.opt("fees", decode_fee_config);
    c.margins = f.opt("margins", decode_margin_config);
    c.market_structure = f.opt("market_structure", decode_market_structure);
    c.max_updates_per_second = f.opt("max_updates_per_second", json::as_u64);
    c.generator_metadata = f.opt("generator_metadata", json::as_value);
    c.trader_metadata = f.opt("trader_metadata", json::as_value);
    return f.finish(std::move(c));
}

Decoded<ArenaServiceRequest> decode_request_content(std::size_t which, const Value* content) {
    if (which == 5) return ArenaServiceRequest(arena::ListMine{});
    if (which == 6) return ArenaServiceRequest(arena::GetMyQuota{});
    if (content == nullptr)
        return std::unexpected(json::invalid_type(Value::string(std::string(kRequests[which])),
                                                  "a variant with data"));
    const Value& v = *content;
    switch (which) {
        case 0: {
            static constexpr std::array<std::string_view, 1> kNames = {"config"};
            Fields f(v, "Create", kNames, UnknownMembers::Reject);
            arena::Create out{f.req("config", decode_config)};
            return f.finish<ArenaServiceRequest>(std::move(out));
        }
        case 1: {
            static constexpr std::array<std::string_view, 3> kNames = {"invite_code", "num_traders",
                                                                       "trader_metadata"};
            Fields f(v, "Join", kNames, UnknownMembers::Reject);
            arena::Join out;
            out.invite_code = f.req("invite_code", json::as_string);
            out.num_traders = f.opt("num_traders", json::as_u8);
            out.trader_metadata = f.opt("trader_metadata", json::as_value);
            return f.finish<ArenaServiceRequest>(std::move(out));
        }
        case 3: {
            static constexpr std::array<std::string_view, 2> kNames = {"arena_id", "target"};
            Fields f(v, "Transition", kNames, UnknownMembers::Reject);
            arena::Transition out;
            out.arena_id = f.req("arena_id", json::as_u64);
            out.target = f.req("target", decode_phase);
            return f.finish<ArenaServiceRequest>(out);
        }
        default: {
            static constexpr std::array<std::string_view, 1> kNames = {"arena_id"};
            Fields f(v, kRequests[which], kNames, UnknownMembers::Reject);
            auto id = f.req("arena_id", json::as_u64);
            if (!f.ok()) return f.finish<ArenaServiceRequest>(arena::ListMine{});
            switch (which) {
                case 2:
                    return ArenaServiceRequest(arena::Leave{id});
                case 4:
                    return ArenaServiceRequest(arena::Destroy{id});
                case 7:
                    return ArenaServiceRequest(arena::GetInfo{id});
                default:
                    return ArenaServiceRequest(arena::GetMyCredentials{id});
            }
        }
    }
}

// ---- writing -------------------------------------------------------------------------------

template <class T, class F>
Value opt(const std::optional<T>& v, F&& f) {
    return v ? f(*v) : Value::null();
}

Value uint_value(std::uint64_t n) {
    return Value::uint(n);
}
Value same(const Value& v) {
    return v;
}

Value encode_config(const ArenaConfig& c) {
    auto enc = [](const auto& x) { return encode(x); };
    return Value::object()
        .add("info", opt(c.info, same))
        .add("num_traders", opt(c.num_traders, uint_value))
        .add("generator_cash", opt(c.generator_cash, uint_value))
        .add("generator_inventory", opt(c.generator_inventory, uint_value))
        .add("trader_cash", opt(c.trader_cash, uint_value))
        .add("trader_inventory", opt(c.trader_inventory, uint_value))
        .add("joiner_cash", opt(c.joiner_cash, uint_value))
        .add("joiner_inventory", opt(c.joiner_inventory, uint_value))
        .add("joiner_num_traders", opt(c.joiner_num_traders, uint_value))
        .add("max_participants", opt(c.max_participants, uint_value))
        .add("lifetime_minutes", opt(c.lifetime_minutes, uint_value))
        .add("risk", opt(c.risk, enc))
        .add("fees", opt(c.fees, enc))
        .add("margins", opt(c.margins, enc))
        .add("market_structure", opt(c.market_structure, enc))
        .add("max_updates_per_second", opt(c.max_updates_per_second, uint_value))
        .add("generator_metadata", opt(c.generator_metadata, same))
        .add("trader_metadata", opt(c.trader_metadata, same));
}

Value arena_id_object(std::uint64_t id) {
    return Value::object().add("arena_id", Value::uint(id));
}

Value encode_role(const ArenaRole& r) {
    if (r.kind == ArenaRole::Kind::Generator) return Value::string("Generator");
    return Value::object().add("Trader", Value::uint(r.trader));
}

Value encode_credentials(const std::vector<ArenaCredential>& list, Tokens tokens) {
    Value arr = Value::array();
    for (const auto& c : list) {
        arr.push(Value::object()
                     .add("role", encode_role(c.role))
                     .add("username", Value::string(c.username))
                     .add("user_id", Value::uint(c.user_id))
                     .add("token", tokens == Tokens::Redact ? Value::string(std::string(kRedacted))
                                                            : Value::u128(c.token))
                     .add("metadata", opt(c.metadata, same)));
    }
    return arr;
}

Value encode_created(const ArenaCreatedReport& r, Tokens tokens) {
    Value endowments = Value::object();
    for (const auto& [user, e] : r.initial_endowments) {
        endowments.add(std::to_string(user),
                       Value::array().push(Value::uint(e.cash)).push(Value::uint(e.inventory)));
    }
    return Value::object()
        .add("runtime", encode(r.runtime))
        .add("ingress", Value::string(r.ingress))
        .add("arena_id", Value::uint(r.arena_id))
        .add("asset_id", Value::uint(r.asset_id))
        .add("owner_user_id", Value::uint(r.owner_user_id))
        .add("credentials", encode_credentials(r.credentials, tokens))
        .add("market_data_multicast_addr", Value::string(r.market_data_multicast_addr))
        .add("ingress_port", Value::uint(r.ingress_port))
        .add("invite_code", Value::string(r.invite_code))
        .add("initial_endowments", std::move(endowments))
        .add("reference_price", Value::uint(r.reference_price))
        .add("info", opt(r.info, same));
}

Value encode_membership(const ArenaMembership& m, Tokens tokens) {
    return Value::object()
        .add("runtime", encode(m.runtime))
        .add("ingress", Value::string(m.ingress))
        .add("arena_id", Value::uint(m.arena_id))
        .add("asset_id", Value::uint(m.asset_id))
        .add("credentials", encode_credentials(m.credentials, tokens))
        .add("market_data_multicast_addr", Value::string(m.market_data_multicast_addr))
        .add("ingress_port", Value::uint(m.ingress_port));
}

Value encode_status(const ArenaStatusReport& r) {
    return Value::object()
        .add("arena_id", Value::uint(r.arena_id))
        .add("asset_id", Value::uint(r.asset_id))
        .add("owner_user_id", Value::uint(r.owner_user_id))
        .add("lifecycle", Value::string(r.lifecycle))
        .add("num_traders", Value::uint(r.num_traders))
        .add("num_participants", Value::uint(r.num_participants))
        .add("invite_code", Value::string(r.invite_code))
        .add("created_at_ms", Value::sint(r.created_at_ms))
        .add("market_data_port", Value::uint(r.market_data_port))
        .add("info", opt(r.info, same));
}

}  // namespace

std::string_view phase_name(ArenaPhase p) {
    return kPhases[static_cast<std::size_t>(p)];
}
std::string_view request_name(const ArenaServiceRequest& r) {
    return kRequests[r.index()];
}
std::string_view response_status(const ArenaServiceResponse& r) {
    return kStatuses[r.index()];
}

Value encode_request(const ArenaServiceRequest& r) {
    struct Visitor {
        Value operator()(const arena::Create& x) const {
            return Value::object().add("config", encode_config(x.config));
        }
        Value operator()(const arena::Join& x) const {
            return Value::object()
                .add("invite_code", Value::string(x.invite_code))
                .add("num_traders", opt(x.num_traders, uint_value))
                .add("trader_metadata", opt(x.trader_metadata, same));
        }
        Value operator()(const arena::Leave& x) const { return arena_id_object(x.arena_id); }
        Value operator()(const arena::Transition& x) const {
            return arena_id_object(x.arena_id)
                .add("target", Value::string(std::string(phase_name(x.target))));
        }
        Value operator()(const arena::Destroy& x) const { return arena_id_object(x.arena_id); }
        Value operator()(const arena::ListMine&) const { return Value::null(); }
        Value operator()(const arena::GetMyQuota&) const { return Value::null(); }
        Value operator()(const arena::GetInfo& x) const { return arena_id_object(x.arena_id); }
        Value operator()(const arena::GetMyCredentials& x) const {
            return arena_id_object(x.arena_id);
        }
    };
    std::string name(request_name(r));
    if (std::holds_alternative<arena::ListMine>(r) ||
        std::holds_alternative<arena::GetMyQuota>(r)) {
        return Value::string(std::move(name));
    }
    return Value::object().add(std::move(name), std::visit(Visitor{}, r));
}

std::string serialize_request(const ArenaServiceRequest& r) {
    return json::write(encode_request(r));
}

Decoded<ArenaServiceRequest> decode_request(const Value& v) {
    auto t = json::read_external(v);
    if (!t) return std::unexpected(std::move(t).error());
    auto which = json::as_name(Value::string(t->tag), kRequests);
    if (!which) return std::unexpected(std::move(which).error());
    auto r = decode_request_content(*which, t->content);
    if (!r) return std::unexpected(std::move(r).error().within(t->tag));
    return r;
}

Decoded<ArenaServiceResponse> decode_response(const Value& v) {
    auto t = json::read_adjacent(v, "status", "data", UnknownMembers::Ignore);
    if (!t) return std::unexpected(std::move(t).error());
    auto status = json::as_name(Value::string(t->tag), kStatuses);
    if (!status) return std::unexpected(std::move(status).error().within("status"));
    auto data = json::need_content(*t, "data");
    if (!data) return std::unexpected(std::move(data).error());
    auto r = decode_content(*status, **data);
    if (!r) return std::unexpected(std::move(r).error().within("data"));
    return r;
}

Result<ArenaServiceResponse> parse_response(std::string_view body) {
    auto doc = json::parse(body);
    if (!doc) return std::unexpected(doc.error());
    auto r = decode_response(*doc);
    if (!r) return std::unexpected(json::to_error(r.error()));
    return std::move(*r);
}

Value encode_response_content(const ArenaServiceResponse& r, Tokens tokens) {
    struct Visitor {
        Tokens tokens;
        Value operator()(const arena::Created& x) const { return encode_created(x.report, tokens); }
        Value operator()(const arena::Joined& x) const {
            return encode_membership(x.membership, tokens);
        }
        Value operator()(const arena::Left& x) const { return arena_id_object(x.arena_id); }
        Value operator()(const arena::TransitionAck& x) const {
            return arena_id_object(x.arena_id).add("lifecycle", Value::string(x.lifecycle));
        }
        Value operator()(const arena::Destroyed& x) const { return arena_id_object(x.arena_id); }
        Value operator()(const arena::ArenaList& x) const {
            Value arr = Value::array();
            for (const auto& s : x.arenas)
                arr.push(encode_status(s));
            return arr;
        }
        Value operator()(const arena::Quota& x) const {
            return Value::object()
                .add("max_arenas", Value::uint(x.max_arenas))
                .add("max_traders", Value::uint(x.max_traders))
                .add("current_arenas", Value::uint(x.current_arenas));
        }
        Value operator()(const arena::Info& x) const { return encode_created(x.report, tokens); }
        Value operator()(const arena::MyCredentials& x) const {
            return encode_membership(x.membership, tokens);
        }
        Value operator()(const arena::ErrorReply& x) const { return Value::string(x.text); }
        Value operator()(const arena::UnknownReply& x) const { return Value::string(x.text); }
    };
    return std::visit(Visitor{tokens}, r);
}

std::string serialize_response(const ArenaServiceResponse& r) {
    return json::write(Value::object()
                           .add("status", Value::string(std::string(response_status(r))))
                           .add("data", encode_response_content(r, Tokens::Show)));
}

std::string describe_response(const ArenaServiceResponse& r) {
    return std::string(response_status(r)) + " " +
           json::write(encode_response_content(r, Tokens::Redact));
}

}  // namespace zx::api
