#pragma once
// Runtime discovery and login: pick a runtime, log in through the admin service, and check
// everything the service granted before anyone uses it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client-api/admin/exchange.hpp"
#include "client-api/session/runtime_session.hpp"
#include "common/error.hpp"

namespace zx::api {

// `runtime_kind` is "exchange", "arena" (any case, surrounding white space allowed) or absent
// for automatic selection; without it ZENTRIVOX_RUNTIME_ID may name the runtime.
Result<RuntimeSession> discover_and_login(std::string_view auth_endpoint, std::string_view username,
                                          std::string_view password,
                                          std::optional<std::string> runtime_kind);

struct LoginEnvironment {
    // Returns a variable's raw bytes, or nothing when it is unset.
    std::function<std::optional<std::string>(const char* name)> getenv;
    AdminTimeouts timeouts;
};

// The same with the environment and timeouts supplied by the caller.
Result<RuntimeSession> discover_and_login(std::string_view auth_endpoint, std::string_view username,
                                          std::string_view password,
                                          std::optional<std::string> runtime_kind,
                                          const LoginEnvironment& env);

// The checks on a login receipt, then the session built from it.
Result<RuntimeSession> accept_receipt(ReadySession ready, std::uint64_t requested_runtime);

}  // namespace zx::api
