/*
 * Supplies a LoginFn that hands its four arguments unchanged to api::discover_and_login and
 * returns that call's result as is.
 */
#include "client-api/session/login.hpp"
#include "client-tui/app.hpp"

namespace zx::tui {

LoginFn default_login_fn() {
    return [](const std::string& endpoint, const std::string& user, const std::string& pass,
              const std::optional<std::string>& kind) -> Result<api::RuntimeSession> {
        return api::discover_and_login(endpoint, user, pass, kind);
    };
}

}  // namespace zx::tui
