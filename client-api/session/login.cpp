/*
 * Turns a user name and password into a checked RuntimeSession through one or two exchanges with
 * the admin endpoint. The runtime id comes from ZENTRIVOX_RUNTIME_ID when no kind was asked for,
 * and otherwise from a discovery exchange whose list goes to select_runtime. The login exchange
 * then names that id, and accept_receipt compares the answer with it before building the session.
 * A failure at any step ends the login with an error, with no fallback to another source or
 * runtime.
 */
#include "client-api/session/login.hpp"

#include <cstdlib>
#include <unordered_set>

#include "client-api/session/selection.hpp"
#include "client-api/session/validation.hpp"
#include "common/utf8.hpp"

namespace zx::api {
namespace {

// A variable that is set but empty gives an empty string, not nullopt. For the runtime id that
// means a parse error rather than a fall back to discovery.
std::optional<std::string> process_getenv(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

Result<std::vector<DiscoveredRuntime>> discover(std::string_view endpoint,
                                                std::string_view username,
                                                std::string_view password,
                                                const AdminTimeouts& timeouts) {
    auto response = admin_exchange(
        endpoint, ListRuntimesRequest{std::string(username), std::string(password)}, timeouts);
    if (!response) return std::unexpected(response.error());
    if (auto* r = std::get_if<AdminRejected>(&*response))
        return fail("discovery rejected: " + r->reason);
    if (auto* u = std::get_if<AdminUnknown>(&*response))
        return fail("discovery unknown: " + u->text);
    auto* list = std::get_if<RuntimeList>(&*response);
    if (list == nullptr) return fail("unexpected Admin discovery response");

    std::vector<DiscoveredRuntime> out;
    out.reserve(list->runtimes.size());
    for (const auto& d : list->runtimes) {
        // One descriptor that fails validation ends the whole discovery, even if its kind is not
        // the one wanted.
        if (auto v = validate_descriptor(d); !v) return std::unexpected(v.error());
        out.push_back({d.target.runtime_id, d.kind});
    }
    return out;
}

}  // namespace

Result<RuntimeSession> discover_and_login(std::string_view auth_endpoint, std::string_view username,
                                          std::string_view password,
                                          std::optional<std::string> runtime_kind) {
    return discover_and_login(auth_endpoint, username, password, std::move(runtime_kind),
                              LoginEnvironment{process_getenv, {}});
}

Result<RuntimeSession> discover_and_login(std::string_view auth_endpoint, std::string_view username,
                                          std::string_view password,
                                          std::optional<std::string> runtime_kind,
                                          const LoginEnvironment& env) {
    std::optional<RuntimeKind> kind;
    if (runtime_kind) {
        auto k = parse_runtime_kind(*runtime_kind);
        if (!k) return std::unexpected(k.error());
        kind = *k;
    }

    std::optional<std::uint64_t> selected;
    // An explicit kind takes precedence: the environment variable is then not even read, so a
    // malformed value in it cannot fail the login.
    if (!kind) {
        if (auto raw = env.getenv("ZENTRIVOX_RUNTIME_ID")) {
            if (!utf8::is_valid(*raw)) return fail("environment variable was not valid unicode");
            auto id = parse_runtime_id(*raw);
            if (!id) return std::unexpected(id.error().context("invalid ZENTRIVOX_RUNTIME_ID"));
            selected = *id;
        }
    }

    // An id from the environment skips discovery, so its descriptor is first seen and validated in
    // the login receipt.
    if (!selected) {
        auto list = discover(auth_endpoint, username, password, env.timeouts);
        if (!list) return std::unexpected(list.error());
        auto id = select_runtime(*list, kind);
        if (!id) return std::unexpected(id.error());
        selected = *id;
    }

    auto response = admin_exchange(
        auth_endpoint, LoginRequest{std::string(username), std::string(password), *selected},
        env.timeouts);
    if (!response) return std::unexpected(response.error());
    if (auto* r = std::get_if<AdminRejected>(&*response))
        return fail("login rejected: " + r->reason);
    if (auto* u = std::get_if<AdminUnknown>(&*response)) {
        return fail("login application unknown: " + u->text);
    }
    auto* ready = std::get_if<ReadySession>(&*response);
    if (ready == nullptr) return fail("unexpected Admin login response");
    // selected is set on both paths by now, and passing it on lets the receipt be held against the
    // id that was requested.
    return accept_receipt(std::move(*ready), *selected);
}

// Takes the receipt by value so that its parts can be moved into the session. The moves come after
// the last check, so a refused receipt yields an error and no partly filled session.
Result<RuntimeSession> accept_receipt(ReadySession ready, std::uint64_t requested_runtime) {
    if (ready.runtime.target.runtime_id != requested_runtime) {
        return fail("wrong runtime in login receipt");
    }
    if (auto v = validate_descriptor(ready.runtime); !v) return std::unexpected(v.error());

    // validate_descriptor has already refused duplicate book ids, so this set stands for the book
    // list one to one.
    std::unordered_set<std::uint64_t> books;
    for (const auto& b : ready.runtime.books)
        books.insert(b.book_id);
    std::unordered_set<std::uint64_t> seen;
    for (const auto& a : ready.assets) {
        if (!seen.insert(a.asset_id).second) return fail("duplicate session asset");
        // The match is required in one direction only: an asset without a book is refused, while a
        // book without an asset passes.
        if (!books.contains(a.asset_id)) return fail("session asset has no discovered book");
    }
    // Both quotas are narrowed to eight bits below. Without these bounds 256 would become 0; 255
    // is the largest value accepted.
    if (ready.arena_quota > 255) return fail("unsupported Arena quota");
    if (ready.max_traders > 255) return fail("unsupported trader quota");

    RuntimeSession s;
    s.kind = ready.runtime.kind;
    s.runtime = std::move(ready.runtime);
    s.token = ready.token;
    s.assets = std::move(ready.assets);
    s.bank_asset_id = ready.bank_asset_id;
    s.arena_quota = static_cast<std::uint8_t>(ready.arena_quota);
    s.max_traders = static_cast<std::uint8_t>(ready.max_traders);
    s.user_id = ready.user_id;
    s.expires_at_unix_ns = ready.expires_at_unix_ns;
    return s;
}

}  // namespace zx::api
