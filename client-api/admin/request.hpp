#pragma once
// Requests to the admin service and their exact wire text.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "client-api/admin/secret_buffer.hpp"
#include "client-api/json/decode.hpp"

namespace zx::api {

struct RegisterRequest {
    static constexpr std::string_view kTag = "Register";
    std::string username;
    std::string password;
    std::string email;
};
struct ConfirmRegistrationRequest {
    static constexpr std::string_view kTag = "ConfirmRegistration";
    std::string email;
    std::string code;
    std::uint64_t runtime_id = 0;
};
struct ForgotPasswordRequest {
    static constexpr std::string_view kTag = "ForgotPassword";
    std::string email;
};
struct ResetPasswordRequest {
    static constexpr std::string_view kTag = "ResetPassword";
    std::string email;
    std::string token;
    std::string new_password;
};
struct LoginRequest {
    static constexpr std::string_view kTag = "Login";
    std::string username;
    std::string password;
    std::uint64_t runtime_id = 0;
};
struct ListRuntimesRequest {
    static constexpr std::string_view kTag = "ListRuntimes";
    std::string username;
    std::string password;
};

using AdminRequest =
    std::variant<RegisterRequest, ConfirmRegistrationRequest, ForgotPasswordRequest,
                 ResetPasswordRequest, LoginRequest, ListRuntimesRequest>;

// The variant name written under "type".
std::string_view request_type(const AdminRequest& r);

// Compact JSON: {"type":"Login","payload":{"username":...,"password":...,"runtime_id":7}}.
// Written straight into `out` (which starts with room for 128 bytes) so that no other copy of
// the password is left in memory.
void serialize(const AdminRequest& r, SecretBuffer& out);

// The service side: reads a request body. Strict like every admin record.
json::Decoded<AdminRequest> decode_admin_request(const json::Value& v);

}  // namespace zx::api
