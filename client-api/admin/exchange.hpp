#pragma once
// One request and one response with the admin service, on a connection of its own.

#include <chrono>
#include <string_view>

#include "client-api/admin/request.hpp"
#include "client-api/admin/response.hpp"
#include "common/error.hpp"

namespace zx::api {

inline constexpr std::size_t kAdminMaxBody = 1'048'576;

struct AdminTimeouts {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds io{5000};  // each send and each receive
};

// `endpoint` is "host:port", optionally "tcp://host:port". The serialised copy of the request,
// which holds the password, is wiped before this returns.
Result<AdminSessionResponse> admin_exchange(std::string_view endpoint, const AdminRequest& request,
                                            const AdminTimeouts& timeouts = {});

// The same with a body serialised by the caller; `body` is zeroed (size kept) on every path.
Result<AdminSessionResponse> admin_exchange_body(std::string_view endpoint, SecretBuffer& body,
                                                 const AdminTimeouts& timeouts = {});

}  // namespace zx::api
