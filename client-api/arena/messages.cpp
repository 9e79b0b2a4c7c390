/*
 * Reads and writes the arena service's requests and responses as JSON. Each record has a Schema
 * that lists its members with a reader and, where the default will not do, a writer; decode_record
 * and encode_record work from that list. Requests are tagged externally, with the variant's name
 * around its content, while responses carry a "status" beside their "data". The member helpers
 * come first because the schemas name them, and the variant code comes last because it relies on
 * the schemas. Whether tokens are shown travels as WriteOptions from encode_response_content down
 * to write_token.
 */
#include "client-api/arena/messages.hpp"

#include <array>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "client-api/json/reader.hpp"
#include "client-api/json/record.hpp"

namespace zx::api {

using json::Decoded;
using json::UnknownMembers;
using json::Value;

namespace {

// A name's position is the numeric value of its ArenaPhase. decode_phase casts the index to the
// enum and write_phase and phase_name index with the enum, so the two orders must change together:
// "Trade" is index 2 both ways.
constexpr std::array<std::string_view, 4> kPhases = {"BookOnly", "Auction", "Trade", "Suspended"};

// ---- members ---------------------------------------------------------------------------

Decoded<ArenaPhase> decode_phase(const Value& v) {
    auto i = json::as_name(v, kPhases);
    if (!i) return std::unexpected(std::move(i).error());
    return static_cast<ArenaPhase>(*i);
}

// The unnamed options keep the signature the same as that of write_token, the one member writer
// here that looks at them.
Value write_phase(ArenaPhase p, const json::WriteOptions&) {
    return Value::string(std::string(kPhases[static_cast<std::size_t>(p)]));
}

// Accepts the tag "Generator" alone or with null, and "Trader" with a number that fits in a u8.
// {"Trader":3} gives kind Trader with trader 3; a Generator gets trader 0.
Decoded<ArenaRole> decode_role(const Value& v) {
    static constexpr std::array<std::string_view, 2> kRoles = {"Generator", "Trader"};
    auto t = json::read_external(v);
    if (!t) return std::unexpected(std::move(t).error());
    // A null pointer means that no content came with the tag, while is_null means that a JSON null
    // did. Both count as no content.
    if (t->tag == "Generator" && (t->content == nullptr || t->content->is_null())) {
        return ArenaRole{ArenaRole::Kind::Generator, 0};
    }
    if (t->tag == "Trader" && t->content != nullptr) {
        auto n = json::as_u8(*t->content);
        // The error is placed within "Trader", so {"Trader":300} is reported at the number and not
        // at the role as a whole.
        if (!n) return std::unexpected(std::move(n).error().within("Trader"));
        return ArenaRole{ArenaRole::Kind::Trader, *n};
    }
    // A known tag that gets this far has the wrong shape: a Generator with content, or a Trader
    // without any. Testing for it before the last return keeps such input from being reported as
    // an unknown role.
    if (t->tag == "Generator" || t->tag == "Trader") {
        return std::unexpected(json::invalid_type(v, "ArenaRole"));
    }
    return std::unexpected(json::unknown_variant(t->tag, kRoles));
}

// The trader number is written for a Trader only, so whatever a Generator holds there is lost on a
// round trip and reads back as 0.
Value write_role(const ArenaRole& r, const json::WriteOptions&) {
    if (r.kind == ArenaRole::Kind::Generator) return Value::string("Generator");
    return Value::object().add("Trader", Value::uint(r.trader));
}

// A redacted token is replaced and not left out, so the member still shows up in the output.
Value write_token(const json::U128& token, const json::WriteOptions& options) {
    return options.redact_secrets ? Value::string(std::string(kRedacted)) : Value::u128(token);
}

// A user id key written in plain decimal, no sign, no leading zeros.
Decoded<std::uint64_t> decode_user_key(const std::string& key) {
    // Handing the key over as a raw number lets as_u64 do the range check. Its result counts only
    // if the spelling test below passes too.
    auto v = json::as_u64(Value::raw_number(key));
    // Digits only, and a leading zero only in "0" itself, so each id has a single spelling. "007",
    // "+7" and "1e3" fail here; "18446744073709551616" passes as plain but is one too large for
    // as_u64.
    bool plain = !key.empty() && key.find_first_not_of("0123456789") == std::string::npos &&
                 (key.size() == 1 || key.front() != '0');
    if (!plain || !v) return std::unexpected(json::invalid_value(Value::string(key), "a user id"));
    return v;
}

// Each member maps a user id to a pair of cash and inventory: {"7":[1000,50]} gives user 7 cash
// 1000 and inventory 50. The first bad entry fails the whole map, and an empty object gives an
// empty map.
Decoded<std::map<std::uint64_t, Endowment>> decode_endowments(const Value& v) {
    const auto* obj = v.if_object();
    if (obj == nullptr) return std::unexpected(json::invalid_type(v, "a map"));
    std::map<std::uint64_t, Endowment> out;
    for (const auto& m : *obj) {
        auto user = decode_user_key(m.key);
        if (!user) return std::unexpected(std::move(user).error());
        const auto* pair = m.value.if_array();
        // The size is checked before either element is indexed; a longer array is refused too, not
        // cut short.
        if (pair == nullptr || pair->size() != 2) {
            return std::unexpected(
                json::invalid_type(m.value, "a tuple of 2 elements").within(m.key));
        }
        auto cash = json::as_u64((*pair)[0]);
        // The inner position is added first and the key around it, so the path is built from the
        // inside out.
        if (!cash) return std::unexpected(std::move(cash).error().within("[0]").within(m.key));
        auto inv = json::as_u64((*pair)[1]);
        if (!inv) return std::unexpected(std::move(inv).error().within("[1]").within(m.key));
        // emplace leaves an existing entry alone and returns false in second, so a repeated user
        // is an error and neither entry silently wins.
        if (!out.emplace(*user, Endowment{*cash, *inv}).second) {
            return json::decode_fail("duplicate user id " + m.key);
        }
    }
    return out;
}

Value write_endowments(const std::map<std::uint64_t, Endowment>& endowments,
                       const json::WriteOptions&) {
    Value out = Value::object();
    // The map is ordered by number, so user 2 is added before user 10, and equal maps add their
    // members in the same order. Cash must stay first in the pair, as decode_endowments reads it
    // by position.
    for (const auto& [user, e] : endowments) {
        out.add(std::to_string(user),
                Value::array().push(Value::uint(e.cash)).push(Value::uint(e.inventory)));
    }
    return out;
}

}  // namespace
}  // namespace zx::api

namespace zx::json {

using namespace zx::api;

// Undeclared members are ignored, so a service that adds one does not break the reader. The token
// has to name write_token explicitly: that writer is what makes redaction work wherever a
// credential is nested.
template <>
struct Schema<ArenaCredential> {
    static constexpr std::string_view name = "ArenaCredential";
    static constexpr UnknownMembers unknown = UnknownMembers::Ignore;
    static constexpr auto members = std::tuple{
        required<&ArenaCredential::role>("role", decode_role, write_role),
        required<&ArenaCredential::username>("username", as_string),
        required<&ArenaCredential::user_id>("user_id", as_u64),
        required<&ArenaCredential::token>("token", as_u128, write_token),
        optional<&ArenaCredential::metadata>("metadata", as_value),
    };
};

// The content of both Created and Info. Each credential is read by its own schema, so one
// malformed credential fails the whole report.
template <>
struct Schema<ArenaCreatedReport> {
    using R = ArenaCreatedReport;
    static constexpr std::string_view name = "ArenaCreatedReport";
    static constexpr UnknownMembers unknown = UnknownMembers::Ignore;
    static constexpr auto members = std::tuple{
        required<&R::runtime>("runtime", decode_runtime_target),
        required<&R::ingress>("ingress", as_string),
        required<&R::arena_id>("arena_id", as_u64),
        required<&R::asset_id>("asset_id", as_u64),
        required<&R::owner_user_id>("owner_user_id", as_u64),
        required<&R::credentials>("credentials", array_of(decode_record<ArenaCredential>)),
        required<&R::market_data_multicast_addr>("market_data_multicast_addr", as_string),
        required<&R::ingress_port>("ingress_port", as_u16),
        required<&R::invite_code>("invite_code", as_string),
        required<&R::initial_endowments>("initial_endowments", decode_endowments, write_endowments),
        required<&R::reference_price>("reference_price", as_u64),
        optional<&R::info>("info", as_value),
    };
};

// The content of Joined and MyCredentials. It lacks the owner, invite code, endowments, reference
// price and info of ArenaCreatedReport, four of which are required there, so the two schemas
// cannot stand in for each other.
template <>
struct Schema<ArenaMembership> {
    using R = ArenaMembership;
    static constexpr std::string_view name = "ArenaMembership";
    static constexpr UnknownMembers unknown = UnknownMembers::Ignore;
    static constexpr auto members = std::tuple{
        required<&R::runtime>("runtime", decode_runtime_target),
        required<&R::ingress>("ingress", as_string),
        required<&R::arena_id>("arena_id", as_u64),
        required<&R::asset_id>("asset_id", as_u64),
        required<&R::credentials>("credentials", array_of(decode_record<ArenaCredential>)),
        required<&R::market_data_multicast_addr>("market_data_multicast_addr", as_string),
        required<&R::ingress_port>("ingress_port", as_u16),
    };
};

// One entry of an ArenaList. The lifecycle is kept as text and not read with decode_phase, so a
// state outside kPhases does not make the whole list unreadable.
template <>
struct Schema<ArenaStatusReport> {
    using R = ArenaStatusReport;
    static constexpr std::string_view name = "ArenaStatusReport";
    static constexpr UnknownMembers unknown = UnknownMembers::Ignore;
    static constexpr auto members = std::tuple{
        required<&R::arena_id>("arena_id", as_u64),
        required<&R::asset_id>("asset_id", as_u64),
        required<&R::owner_user_id>("owner_user_id", as_u64),
        required<&R::lifecycle>("lifecycle", as_string),
        required<&R::num_traders>("num_traders", as_u8),
        required<&R::num_participants>("num_participants", as_u8),
        required<&R::invite_code>("invite_code", as_string),
        required<&R::created_at_ms>("created_at_ms", as_i64),
        required<&R::market_data_port>("market_data_port", as_u16),
        optional<&R::info>("info", as_value),
    };
};

// Every member is optional, so an empty object is a valid config. Unknown members are ignored here
// although Create rejects its own: strictness belongs to each record and does not pass down to
// nested ones.
template <>
struct Schema<ArenaConfig> {
    using R = ArenaConfig;
    static constexpr std::string_view name = "ArenaConfig";
    static constexpr UnknownMembers unknown = UnknownMembers::Ignore;
    static constexpr auto members = std::tuple{
        optional<&R::info>("info", as_value),
        optional<&R::num_traders>("num_traders", as_u8),
        optional<&R::generator_cash>("generator_cash", as_u64),
        optional<&R::generator_inventory>("generator_inventory", as_u64),
        optional<&R::trader_cash>("trader_cash", as_u64),
        optional<&R::trader_inventory>("trader_inventory", as_u64),
        optional<&R::joiner_cash>("joiner_cash", as_u64),
        optional<&R::joiner_inventory>("joiner_inventory", as_u64),
        optional<&R::joiner_num_traders>("joiner_num_traders", as_u8),
        optional<&R::max_participants>("max_participants", as_u8),
        optional<&R::lifetime_minutes>("lifetime_minutes", as_u32),
        optional<&R::risk>("risk", decode_risk_config),
        optional<&R::fees>("fees", decode_fee_config),
        optional<&R::margins>("margins", decode_margin_config),
        optional<&R::market_structure>("market_structure", decode_market_structure),
        optional<&R::max_updates_per_second>("max_updates_per_second", as_u64),
        optional<&R::generator_metadata>("generator_metadata", as_value),
        optional<&R::trader_metadata>("trader_metadata", as_value),
    };
};

// Requests: strict.
template <>
struct Schema<arena::Create> {
    static constexpr std::string_view name = arena::Create::kTag;
    // Rejecting unknown members turns a misspelt "config" or a surplus member into an error
    // instead of dropping it unseen.
    static constexpr UnknownMembers unknown = UnknownMembers::Reject;
    static constexpr auto members =
        std::tuple{required<&arena::Create::config>("config", decode_record<ArenaConfig>)};
};

template <>
struct Schema<arena::Join> {
    static constexpr std::string_view name = arena::Join::kTag;
    static constexpr UnknownMembers unknown = UnknownMembers::Reject;
    // Only the invite code is required. Being strict, the record refuses a misspelt optional
    // member, which would otherwise look the same as one left out.
    static constexpr auto members = std::tuple{
        required<&arena::Join::invite_code>("invite_code", as_string),
        optional<&arena::Join::num_traders>("num_traders", as_u8),
        optional<&arena::Join::trader_metadata>("trader_metadata", as_value),
    };
};

// The target goes through decode_phase, so a phase name outside kPhases is refused while the
// request is being read.
template <>
struct Schema<arena::Transition> {
    static constexpr std::string_view name = arena::Transition::kTag;
    static constexpr UnknownMembers unknown = UnknownMembers::Reject;
    static constexpr auto members = std::tuple{
        required<&arena::Transition::arena_id>("arena_id", as_u64),
        required<&arena::Transition::target>("target", decode_phase, write_phase),
    };
};

// Records of one arena id, strict as requests and lenient as responses.
template <class T, UnknownMembers Unknown>
struct ArenaIdSchema {
    // T must have a kTag and an arena_id. The specialisations below inherit all three constants
    // and add nothing. With the same single member, {"arena_id":7,"x":1} is refused as a Leave but
    // read as a Left.
    static constexpr std::string_view name = T::kTag;
    static constexpr UnknownMembers unknown = Unknown;
    static constexpr auto members = std::tuple{required<&T::arena_id>("arena_id", as_u64)};
};

// A specialisation also makes HasSchema true, which request_as and encode_request use to decide
// whether a request has content. A new request with members needs one, or its members would be
// neither read nor written.
template <>
struct Schema<arena::Leave> : ArenaIdSchema<arena::Leave, UnknownMembers::Reject> {};
template <>
struct Schema<arena::Destroy> : ArenaIdSchema<arena::Destroy, UnknownMembers::Reject> {};
template <>
struct Schema<arena::GetInfo> : ArenaIdSchema<arena::GetInfo, UnknownMembers::Reject> {};
template <>
struct Schema<arena::GetMyCredentials>
    : ArenaIdSchema<arena::GetMyCredentials, UnknownMembers::Reject> {};

// Responses: members they do not declare are ignored.
template <>
struct Schema<arena::Left> : ArenaIdSchema<arena::Left, UnknownMembers::Ignore> {};
template <>
struct Schema<arena::Destroyed> : ArenaIdSchema<arena::Destroyed, UnknownMembers::Ignore> {};

// The lifecycle is text here as well, while the request names its target as an ArenaPhase; a
// caller that compares the two can go through phase_name.
template <>
struct Schema<arena::TransitionAck> {
    static constexpr std::string_view name = arena::TransitionAck::kTag;
    static constexpr UnknownMembers unknown = UnknownMembers::Ignore;
    static constexpr auto members = std::tuple{
        required<&arena::TransitionAck::arena_id>("arena_id", as_u64),
        required<&arena::TransitionAck::lifecycle>("lifecycle", as_string),
    };
};

// The three counts are read as u8, so a value above 255 fails the decode and is not truncated.
template <>
struct Schema<arena::Quota> {
    static constexpr std::string_view name = arena::Quota::kTag;
    static constexpr UnknownMembers unknown = UnknownMembers::Ignore;
    static constexpr auto members = std::tuple{
        required<&arena::Quota::max_arenas>("max_arenas", as_u8),
        required<&arena::Quota::max_traders>("max_traders", as_u8),
        required<&arena::Quota::current_arenas>("current_arenas", as_u8),
    };
};

}  // namespace zx::json

namespace zx::api {
namespace {

// The content of each response variant; those that are one record read it by its schema.
template <class T>
Decoded<T> content_as(const Value& v) {
    // Turns a decoded record, list or text into the variant's own type, which is built from that
    // one value. The parameter is taken by value so that its contents can be moved out.
    auto wrap = [](auto r) -> Decoded<T> {
        if (!r) return std::unexpected(std::move(r).error());
        return T{std::move(*r)};
    };
    // Created and Info hold the same record but remain separate types, so the caller can still
    // tell which status arrived.
    if constexpr (std::is_same_v<T, arena::Created> || std::is_same_v<T, arena::Info>) {
        return wrap(json::decode_record<ArenaCreatedReport>(v));
    } else if constexpr (std::is_same_v<T, arena::Joined> ||
                         std::is_same_v<T, arena::MyCredentials>) {
        return wrap(json::decode_record<ArenaMembership>(v));
    } else if constexpr (std::is_same_v<T, arena::ArenaList>) {
        return wrap(json::array_of(json::decode_record<ArenaStatusReport>)(v));
    } else if constexpr (std::is_same_v<T, arena::ErrorReply> ||
                         std::is_same_v<T, arena::UnknownReply>) {
        return wrap(json::as_string(v));
    } else {
        // The remaining alternatives are records themselves, so a new response that matches no
        // branch above needs its own Schema.
        return json::decode_record<T>(v);
    }
}

// A request's content: none for those without members, which ignore any given.
template <class T>
Decoded<T> request_as(std::string_view tag, const Value* content) {
    if constexpr (!json::HasSchema<T>) {
        return T{};
    } else {
        // Only a tag that came alone is caught here. A JSON null is content, so it goes on to
        // decode_record.
        if (content == nullptr) {
            return std::unexpected(
                json::invalid_type(Value::string(std::string(tag)), "a variant with data"));
        }
        return json::decode_record<T>(*content);
    }
}

}  // namespace

std::string_view phase_name(ArenaPhase p) {
    // The index is not range checked, so p must be one of the four named phases. The view points
    // at static text and stays valid.
    return kPhases[static_cast<std::size_t>(p)];
}
std::string_view request_name(const ArenaServiceRequest& r) {
    // Relies on the tags having the order of the variant's alternatives, as response_status does
    // for responses.
    return json::tags_of<ArenaServiceRequest>[r.index()];
}
std::string_view response_status(const ArenaServiceResponse& r) {
    return json::tags_of<ArenaServiceResponse>[r.index()];
}

Value encode_request(const ArenaServiceRequest& r) {
    std::string name(request_name(r));
    return std::visit(
        [&](const auto& x) -> Value {
            using T = std::decay_t<decltype(x)>;
            // The same HasSchema test as in request_as, so both directions agree on which requests
            // carry content: an object with the name as its one member, or the bare name. Just one
            // branch is compiled for each type, so the name is moved once.
            if constexpr (json::HasSchema<T>) {
                return Value::object().add(std::move(name), json::encode_record(x));
            } else {
                return Value::string(std::move(name));
            }
        },
        r);
}

std::string serialize_request(const ArenaServiceRequest& r) {
    return json::write(encode_request(r));
}

Decoded<ArenaServiceRequest> decode_request(const Value& v) {
    return json::read_external_variant<ArenaServiceRequest>(
        v, [&]<class T>(std::type_identity<T>, const Value* content) {
            return request_as<T>(T::kTag, content);
        });
}

Decoded<ArenaServiceResponse> decode_response(const Value& v) {
    // Ignore applies to the envelope, so members beside "status" and "data" are skipped. Each
    // content record follows the setting in its own schema.
    return json::read_adjacent_variant<ArenaServiceResponse>(
        v, "status", "data",
        []<class T>(std::type_identity<T>, const Value& data) { return content_as<T>(data); },
        UnknownMembers::Ignore);
}

// Text that is not JSON and JSON of the wrong shape both come back as an Error. An ErrorReply or
// UnknownReply is a successful parse, so callers must still look at which alternative they hold.
Result<ArenaServiceResponse> parse_response(std::string_view body) {
    auto doc = json::parse(body);
    if (!doc) return std::unexpected(doc.error());
    auto r = decode_response(*doc);
    if (!r) return std::unexpected(json::to_error(r.error()));
    return std::move(*r);
}

Value encode_response_content(const ArenaServiceResponse& r, Tokens tokens) {
    // The enum becomes a flag that is passed along with every record written below; leaving
    // options out of one of those calls would make that record ignore the caller's choice.
    const json::WriteOptions options{.redact_secrets = tokens == Tokens::Redact};
    return std::visit(
        [&](const auto& x) -> Value {
            using T = std::decay_t<decltype(x)>;
            // These branches mirror content_as and have to change with it, or a response written
            // here would no longer be read back.
            if constexpr (std::is_same_v<T, arena::Created> || std::is_same_v<T, arena::Info>) {
                return json::encode_record(x.report, options);
            } else if constexpr (std::is_same_v<T, arena::Joined> ||
                                 std::is_same_v<T, arena::MyCredentials>) {
                return json::encode_record(x.membership, options);
            } else if constexpr (std::is_same_v<T, arena::ArenaList>) {
                return json::ToValue{}(x.arenas, options);
            } else if constexpr (std::is_same_v<T, arena::ErrorReply> ||
                                 std::is_same_v<T, arena::UnknownReply>) {
                return Value::string(x.text);
            } else {
                return json::encode_record(x, options);
            }
        },
        r);
}

// Tokens are written in full, since the reader at the other end needs their values. The form with
// tokens replaced comes from describe_response.
std::string serialize_response(const ArenaServiceResponse& r) {
    return json::write(Value::object()
                           .add("status", Value::string(std::string(response_status(r))))
                           .add("data", encode_response_content(r, Tokens::Show)));
}

// Gives the status, a space and the content. The result as a whole is not JSON, so parse_response
// cannot read it.
std::string describe_response(const ArenaServiceResponse& r) {
    return std::string(response_status(r)) + " " +
           json::write(encode_response_content(r, Tokens::Redact));
}

}  // namespace zx::api
