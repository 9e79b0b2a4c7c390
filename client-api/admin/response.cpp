/*
 * Converts between the JSON text of an admin response and AdminSessionResponse. Reading runs in
 * two stages: json::parse turns the text into a Value, then the tag under "type" selects a handler
 * that decodes the "payload", mostly with the decoders of records.hpp. Writing goes the other way,
 * with the tag taken from the variant's index and the payload from a visitor. Both directions must
 * cover the same alternatives with the same payload shapes.
 */
#include "client-api/admin/response.hpp"

#include <array>

#include "client-api/json/reader.hpp"
#include "common/overloaded.hpp"

namespace zx::api {
namespace {

using json::Decoded;
using json::Value;

// A payload that is one text: a message, a refusal, an unknown outcome.
template <class T>
Decoded<T> text_payload(const Value& v) {
    auto s = json::as_string(v);
    if (!s) return std::unexpected(std::move(s).error());
    return T{std::move(*s)};
}

Decoded<AdminSessionResponse> decode_admin_response(const Value& v) {
    // The handlers are told apart by the type_identity argument alone, since the payload argument
    // is a Value in all of them.
    return json::read_adjacent_variant<AdminSessionResponse>(
        v, "type", "payload",
        Overloaded{
            [](std::type_identity<AdminMessage>, const Value& p) {
                return text_payload<AdminMessage>(p);
            },
            [](std::type_identity<RegistrationReceipt>, const Value& p) {
                return decode_registration_receipt(p);
            },
            [](std::type_identity<PasswordResetReceipt>, const Value& p) {
                return decode_password_reset(p);
            },
            [](std::type_identity<ReadySession>, const Value& p) {
                return decode_ready_session(p);
            },
            [](std::type_identity<RuntimeList>, const Value& p) -> Decoded<RuntimeList> {
                auto list = json::array_of(decode_runtime_descriptor)(p);
                // One error replaces the whole list; the runtimes decoded so far are not handed
                // on.
                if (!list) return std::unexpected(std::move(list).error());
                return RuntimeList{std::move(*list)};
            },
            [](std::type_identity<AdminRejected>, const Value& p) {
                return text_payload<AdminRejected>(p);
            },
            [](std::type_identity<AdminUnknown>, const Value& p) {
                return text_payload<AdminUnknown>(p);
            },
        });
}

Value encode_payload(const AdminSessionResponse& r) {
    // std::visit needs an overload for every alternative, so a new response type does not compile
    // until its payload is written here.
    struct Visitor {
        Value operator()(const AdminMessage& m) const { return Value::string(m.text); }
        Value operator()(const RegistrationReceipt& m) const { return encode(m); }
        Value operator()(const PasswordResetReceipt& m) const { return encode(m); }
        Value operator()(const ReadySession& m) const { return encode(m); }
        Value operator()(const RuntimeList& m) const {
            Value list = Value::array();
            for (const auto& d : m.runtimes)
                list.push(encode(d));
            return list;
        }
        Value operator()(const AdminRejected& m) const { return Value::string(m.reason); }
        Value operator()(const AdminUnknown& m) const { return Value::string(m.text); }
    };
    return std::visit(Visitor{}, r);
}

}  // namespace

std::string_view response_type(const AdminSessionResponse& r) {
    // The tags stand in the order of the variant's alternatives: a ReadySession has index 3 and
    // gives "Ready".
    return json::tags_of<AdminSessionResponse>[r.index()];
}

Result<AdminSessionResponse> parse_admin_response(std::string_view body) {
    constexpr std::string_view kInvalid = "invalid Admin response";
    auto start = body.find_first_not_of(" \t\n\r");
    // The npos test comes first because an empty or blank body has no character to index. A bare
    // scalar such as 7 is refused here, before parsing.
    if (start == std::string_view::npos || (body[start] != '{' && body[start] != '[')) {
        return fail(std::string(kInvalid), "expected an object or an array");
    }
    // An asset's description is the service's free-form text about it: what is inside never
    // refuses a login.
    constexpr std::string_view kFreeForm[] = {"description"};
    auto doc = json::parse(body, kFreeForm);
    if (!doc) return std::unexpected(doc.error().context(std::string(kInvalid)));
    auto r = decode_admin_response(*doc);
    // A decode error is another type than the parse error above, so its text becomes the cause;
    // both failures carry the same message.
    if (!r) return fail(std::string(kInvalid), r.error().to_string());
    return std::move(*r);
}

std::string serialize_admin_response(const AdminSessionResponse& r) {
    return json::write(Value::object()
                           .add("type", Value::string(std::string(response_type(r))))
                           .add("payload", encode_payload(r)));
}

}  // namespace zx::api
