#include "client-tui/app.hpp"

namespace zx::tui {

LoginFn default_login_fn() {
    return [](const std::string&, const std::string&, const std::string&,
              const std::optional<std::string>&) -> Result<api::RuntimeSession> {
        return fail("login is not available in this build");
    };
}

}  // namespace zx::tui
