/*
 * Turns admin requests into JSON text and back. serialize writes straight into the caller's
 * SecretBuffer instead of building a Value tree first, so no intermediate tree holds the password.
 * The Schema tables drive both directions: json::for_each_member feeds their fields to
 * PayloadWriter, and decode_admin_request uses them to decode the payload chosen by the type tag.
 */
#include "client-api/admin/request.hpp"

#include <array>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

#include "client-api/json/record.hpp"
#include "client-api/json/value.hpp"

namespace zx::json {

using namespace zx::api;

// Strings are written escaped, integers in plain decimal, in member order.
template <>
struct Schema<RegisterRequest> {
    static constexpr std::string_view name = "Register";
    static constexpr UnknownMembers unknown = UnknownMembers::Reject;
    // The order of entries is the order on the wire, so moving one changes the serialised text.
    static constexpr auto members = std::tuple{
        required<&RegisterRequest::username>("username", as_string),
        required<&RegisterRequest::password>("password", as_string),
        required<&RegisterRequest::email>("email", as_string),
    };
};

// runtime_id is read with as_u64, which lets zero through, unlike the nonzero ids in the session
// records.
template <>
struct Schema<ConfirmRegistrationRequest> {
    static constexpr std::string_view name = "ConfirmRegistration";
    static constexpr UnknownMembers unknown = UnknownMembers::Reject;
    static constexpr auto members = std::tuple{
        required<&ConfirmRegistrationRequest::email>("email", as_string),
        required<&ConfirmRegistrationRequest::code>("code", as_string),
        required<&ConfirmRegistrationRequest::runtime_id>("runtime_id", as_u64),
    };
};

template <>
struct Schema<ForgotPasswordRequest> {
    static constexpr std::string_view name = "ForgotPassword";
    static constexpr UnknownMembers unknown = UnknownMembers::Reject;
    static constexpr auto members = std::tuple{
        required<&ForgotPasswordRequest::email>("email", as_string),
    };
};

template <>
struct Schema<ResetPasswordRequest> {
    static constexpr std::string_view name = "ResetPassword";
    static constexpr UnknownMembers unknown = UnknownMembers::Reject;
    static constexpr auto members = std::tuple{
        required<&ResetPasswordRequest::email>("email", as_string),
        required<&ResetPasswordRequest::token>("token", as_string),
        required<&ResetPasswordRequest::new_password>("new_password", as_string),
    };
};

// Mixes both kinds of field that PayloadWriter can write: text and an unsigned integer.
template <>
struct Schema<LoginRequest> {
    static constexpr std::string_view name = "Login";
    static constexpr UnknownMembers unknown = UnknownMembers::Reject;
    static constexpr auto members = std::tuple{
        required<&LoginRequest::username>("username", as_string),
        required<&LoginRequest::password>("password", as_string),
        required<&LoginRequest::runtime_id>("runtime_id", as_u64),
    };
};

template <>
struct Schema<ListRuntimesRequest> {
    static constexpr std::string_view name = "ListRuntimes";
    static constexpr UnknownMembers unknown = UnknownMembers::Reject;
    static constexpr auto members = std::tuple{
        required<&ListRuntimesRequest::username>("username", as_string),
        required<&ListRuntimesRequest::password>("password", as_string),
    };
};

}  // namespace zx::json

namespace zx::api {
namespace {

// Writes `"key":` with a leading comma for every member but the first.
class PayloadWriter {
  public:
    // Keeps a reference, so the buffer must outlive the writer. One writer serves one object,
    // because first_ is never set back.
    explicit PayloadWriter(SecretBuffer& out) : out_(out) {}
    void member(std::string_view key, const std::string& value) {
        open(key);
        json::append_escaped(out_, value);
    }
    // The largest 64-bit value, 18446744073709551615, has 20 digits and just fills the array.
    void member(std::string_view key, std::uint64_t value) {
        open(key);
        // Digits only, no secret: a stack buffer is fine.
        char digits[20];
        int n = 0;
        // Digits come out lowest first: 305 is stored as 5, 0, 3 and then pushed from the end. The
        // do-while form makes zero produce "0" instead of nothing.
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
        // append_escaped supplies the surrounding quotes, so none are added here.
        json::append_escaped(out_, key);
        out_.push_back(':');
    }
    SecretBuffer& out_;
    bool first_ = true;
};

void append(SecretBuffer& out, std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
}

using json::UnknownMembers;
using json::Value;

}  // namespace

// The variant's index selects the tag, so the tag list must follow the order of the alternatives.
std::string_view request_type(const AdminRequest& r) {
    return json::tags_of<AdminRequest>[r.index()];
}

// Replaces what `out` held. A login with username ann, password pw and runtime 7 gives the payload
// {"username":"ann","password":"pw","runtime_id":7}.
void serialize(const AdminRequest& r, SecretBuffer& out) {
    out.clear();
    out.reserve(128);
    append(out, R"({"type":)");
    json::append_escaped(out, request_type(r));
    append(out, R"(,"payload":{)");
    PayloadWriter w(out);
    std::visit(
        [&](const auto& req) {
            // The overload of member is chosen by the field's type at compile time; a type that
            // converts to neither overload fails to build.
            json::for_each_member(
                req, [&](std::string_view key, const auto& value) { w.member(key, value); });
        },
        r);
    // Closes the payload and then the outer object.
    append(out, "}}");
}

json::Decoded<AdminRequest> decode_admin_request(const Value& v) {
    // The type_identity argument carries no data; it tells the lambda which request type the tag
    // selected, and that type's schema then decodes the payload.
    return json::read_adjacent_variant<AdminRequest>(
        v, "type", "payload", []<class T>(std::type_identity<T>, const Value& payload) {
            return json::decode_record<T>(payload);
        });
}

}  // namespace zx::api
