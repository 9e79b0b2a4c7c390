#include "client-api/admin/request.hpp"

#include <array>
#include <string_view>

#include "client-api/json/value.hpp"

namespace zx::api {
namespace {

constexpr std::array<std::string_view, 6> kTypes = {
    "Register", "ConfirmRegistration", "ForgotPassword", "ResetPassword", "Login", "ListRuntimes"};

// Writes `"key":` with a leading comma for every member but the first.
class PayloadWriter {
  public:
    explicit PayloadWriter(SecretBuffer& out) : out_(out) {}
    void str(std::string_view key, std::string_view value) {
        open(key);
        json::append_escaped(out_, value);
    }
    void uint(std::string_view key, std::uint64_t value) {
        open(key);
        // Digits only, no secret: a stack buffer is fine.
        char digits[20];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0)
            out_.push_back(digits[--n]);
    }

  private:
    void open(std::string_view key) {
        if (!first_) out_.push_back(',');
        first_ = false;
        json::append_escaped(out_, key);
        out_.push_back(':');
    }
    SecretBuffer& out_;
    bool first_ = true;
};

void write_payload(PayloadWriter& w, const RegisterRequest& r) {
    w.str("username", r.username);
    w.str("password", r.password);
    w.str("email", r.email);
}
void write_payload(PayloadWriter& w, const ConfirmRegistrationRequest& r) {
    w.str("email", r.email);
    w.str("code", r.code);
    w.uint("runtime_id", r.runtime_id);
}
void write_payload(PayloadWriter& w, const ForgotPasswordRequest& r) {
    w.str("email", r.email);
}
void write_payload(PayloadWriter& w, const ResetPasswordRequest& r) {
    w.str("email", r.email);
    w.str("token", r.token);
    w.str("new_password", r.new_password);
}
void write_payload(PayloadWriter& w, const LoginRequest& r) {
    w.str("username", r.username);
    w.str("password", r.password);
    w.uint("runtime_id", r.runtime_id);
}
void write_payload(PayloadWriter& w, const ListRuntimesRequest& r) {
    w.str("username", r.username);
    w.str("password", r.password);
}

void append(SecretBuffer& out, std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
}

using json::Fields;
using json::UnknownMembers;
using json::Value;

json::Decoded<AdminRequest> decode_payload(std::size_t type, const Value& v) {
    switch (type) {
        case 0: {
            static constexpr std::array<std::string_view, 3> kNames = {"username", "password",
                                                                       "email"};
            Fields f(v, "Register", kNames, UnknownMembers::Reject);
            RegisterRequest r;
            r.username = f.req("username", json::as_string);
            r.password = f.req("password", json::as_string);
            r.email = f.req("email", json::as_string);
            return f.finish<AdminRequest>(std::move(r));
        }
        case 1: {
            static constexpr std::array<std::string_view, 3> kNames = {"email", "code",
                                                                       "runtime_id"};
            Fields f(v, "ConfirmRegistration", kNames, UnknownMembers::Reject);
            ConfirmRegistrationRequest r;
            r.email = f.req("email", json::as_string);
            r.code = f.req("code", json::as_string);
            r.runtime_id = f.req("runtime_id", json::as_u64);
            return f.finish<AdminRequest>(std::move(r));
        }
        case 2: {
            static constexpr std::array<std::string_view, 1> kNames = {"email"};
            Fields f(v, "ForgotPassword", kNames, UnknownMembers::Reject);
            ForgotPasswordRequest r;
            r.email = f.req("email", json::as_string);
            return f.finish<AdminRequest>(std::move(r));
        }
        case 3: {
            static constexpr std::array<std::string_view, 3> kNames = {"email", "token",
                                                                       "new_password"};
            Fields f(v, "ResetPassword", kNames, UnknownMembers::Reject);
            ResetPasswordRequest r;
            r.email = f.req("email", json::as_string);
            r.token = f.req("token", json::as_string);
            r.new_password = f.req("new_password", json::as_string);
            return f.finish<AdminRequest>(std::move(r));
        }
        case 4: {
            static constexpr std::array<std::string_view, 3> kNames = {"username", "password",
                                                                       "runtime_id"};
            Fields f(v, "Login", kNames, UnknownMembers::Reject);
            LoginRequest r;
            r.username = f.req("username", json::as_string);
            r.password = f.req("password", json::as_string);
            r.runtime_id = f.req("runtime_id", json::as_u64);
            return f.finish<AdminRequest>(std::move(r));
        }
        default: {
            static constexpr std::array<std::string_view, 2> kNames = {"username", "password"};
            Fields f(v, "ListRuntimes", kNames, UnknownMembers::Reject);
            ListRuntimesRequest r;
            r.username = f.req("username", json::as_string);
            r.password = f.req("password", json::as_string);
            return f.finish<AdminRequest>(std::move(r));
        }
    }
}

}  // namespace

std::string_view request_type(const AdminRequest& r) {
    return kTypes[r.index()];
}

void serialize(const AdminRequest& r, SecretBuffer& out) {
    out.clear();
    out.reserve(128);
    append(out, R"({"type":)");
    json::append_escaped(out, request_type(r));
    append(out, R"(,"payload":{)");
    PayloadWriter w(out);
    std::visit([&](const auto& req) { write_payload(w, req); }, r);
    append(out, "}}");
}

json::Decoded<AdminRequest> decode_admin_request(const Value& v) {
    auto t = json::read_adjacent(v, "type", "payload", UnknownMembers::Reject);
    if (!t) return std::unexpected(std::move(t).error());
    auto type = json::as_name(Value::string(t->tag), kTypes);
    if (!type) return std::unexpected(std::move(type).error().within("type"));
    auto payload = json::need_content(*t, "payload");
    if (!payload) return std::unexpected(std::move(payload).error());
    auto r = decode_payload(*type, **payload);
    if (!r) return std::unexpected(std::move(r).error().within("payload"));
    return r;
}

}  // namespace zx::api
