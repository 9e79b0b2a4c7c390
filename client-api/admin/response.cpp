#include "client-api/admin/response.hpp"

#include <array>

#include "client-api/json/reader.hpp"

namespace zx::api {
namespace {

using json::Decoded;
using json::Value;

constexpr std::array<std::string_view, 7> kTypes = {
    "Message", "Registered", "PasswordReset", "Ready", "Runtimes", "Rejected", "Unknown"};

Decoded<AdminSessionResponse> decode_payload(std::size_t type, const Value& v) {
    auto wrap = [](auto r) -> Decoded<AdminSessionResponse> {
        if (!r) return std::unexpected(std::move(r).error());
        return AdminSessionResponse(std::move(*r));
    };
    switch (type) {
        case 0: {
            auto s = json::as_string(v);
            if (!s) return std::unexpected(std::move(s).error());
            return AdminMessage{std::move(*s)};
        }
        case 1:
            return wrap(decode_registration_receipt(v));
        case 2:
            return wrap(decode_password_reset(v));
        case 3:
            return wrap(decode_ready_session(v));
        case 4: {
            auto list = json::array_of(decode_runtime_descriptor)(v);
            if (!list) return std::unexpected(std::move(list).error());
            return RuntimeList{std::move(*list)};
        }
        case 5: {
            auto s = json::as_string(v);
            if (!s) return std::unexpected(std::move(s).error());
            return AdminRejected{std::move(*s)};
        }
        default: {
            auto s = json::as_string(v);
            if (!s) return std::unexpected(std::move(s).error());
            return AdminUnknown{std::move(*s)};
        }
    }
}

Decoded<AdminSessionResponse> decode_response(const Value& v) {
    auto t = json::read_adjacent(v, "type", "payload", json::UnknownMembers::Reject);
    if (!t) return std::unexpected(std::move(t).error());
    auto type = json::as_name(Value::string(t->tag), kTypes);
    if (!type) return std::unexpected(std::move(type).error().within("type"));
    auto payload = json::need_content(*t, "payload");
    if (!payload) return std::unexpected(std::move(payload).error());
    auto r = decode_payload(*type, **payload);
    if (!r) return std::unexpected(std::move(r).error().within("payload"));
    return r;
}

Value encode_payload(const AdminSessionResponse& r) {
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
    return kTypes[r.index()];
}

Result<AdminSessionResponse> parse_admin_response(std::string_view body) {
    constexpr std::string_view kInvalid = "invalid Admin response";
    auto start = body.find_first_not_of(" \t\n\r");
    if (start == std::string_view::npos || (body[start] != '{' && body[start] != '[')) {
        return fail(std::string(kInvalid), "expected an object or an array");
    }
    // An asset's description is the service's free-form text about it: what is inside never
    // refuses a login.
    constexpr std::string_view kFreeForm[] = {"description"};
    auto doc = json::parse(body, kFreeForm);
    if (!doc) return std::unexpected(doc.error().context(std::string(kInvalid)));
    auto r = decode_response(*doc);
    if (!r) return fail(std::string(kInvalid), r.error().to_string());
    return std::move(*r);
}

std::string serialize_admin_response(const AdminSessionResponse& r) {
    return json::write(Value::object()
                           .add("type", Value::string(std::string(response_type(r))))
                           .add("payload", encode_payload(r)));
}

}  // namespace zx::api
