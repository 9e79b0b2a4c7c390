#pragma once
// Responses of the admin service: the adjacently tagged AdminSessionResponse.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client-api/admin/records.hpp"
#include "common/error.hpp"

namespace zx::api {

struct AdminMessage {
    static constexpr std::string_view kTag = "Message";
    std::string text;
};
struct AdminRejected {
    static constexpr std::string_view kTag = "Rejected";
    std::string reason;
};
// The service could not tell whether the request was applied.
struct AdminUnknown {
    static constexpr std::string_view kTag = "Unknown";
    std::string text;
};
struct RuntimeList {
    static constexpr std::string_view kTag = "Runtimes";
    std::vector<RuntimeDescriptor> runtimes;
};

using AdminSessionResponse = std::variant<AdminMessage, RegistrationReceipt, PasswordResetReceipt,
                                          ReadySession, RuntimeList, AdminRejected, AdminUnknown>;

std::string_view response_type(const AdminSessionResponse& r);

// Reads one response body: an object {"type","payload"} (either order, nothing else) or a
// two-element array. Failures are "invalid Admin response" with the reason as cause.
Result<AdminSessionResponse> parse_admin_response(std::string_view body);

// The service side: compact JSON in the object shape.
std::string serialize_admin_response(const AdminSessionResponse& r);

}  // namespace zx::api
