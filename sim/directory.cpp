#include "sim/directory.hpp"

#include <sys/random.h>

#include <algorithm>
#include <chrono>

namespace zx::sim {
namespace {

// Looks at every byte whatever the inputs, so timing says nothing about where they differ.
bool same_secret(std::string_view a, std::string_view b) {
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        auto y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff = static_cast<unsigned char>(diff | (x ^ y));
    }
    return diff == 0;
}

}  // namespace

Directory::Directory(std::vector<UserAccount> users, std::vector<SimRuntime> runtimes)
    : users_(std::move(users)), runtimes_(std::move(runtimes)) {}

const UserAccount* Directory::authenticate(std::string_view name, std::string_view password) const {
    const UserAccount* found = nullptr;
    for (const auto& u : users_) {
        if (u.name == name) found = &u;
    }
    bool ok = same_secret(found != nullptr ? found->password : std::string_view(), password);
    return found != nullptr && ok ? found : nullptr;
}

const SimRuntime* Directory::runtime(std::uint64_t runtime_id) const {
    for (const auto& r : runtimes_) {
        if (r.descriptor.target.runtime_id == runtime_id) return &r;
    }
    return nullptr;
}

SessionRecord Directory::open_session(const UserAccount& user, std::uint64_t runtime_id) {
    using namespace std::chrono;
    SessionRecord s;
    s.user_id = user.user_id;
    s.username = user.name;
    s.runtime_id = runtime_id;
    auto expires = system_clock::now() + hours(24);
    s.expires_at_unix_ns =
        static_cast<std::uint64_t>(duration_cast<nanoseconds>(expires.time_since_epoch()).count());
    std::lock_guard lock(mutex_);
    do {
        if (::getrandom(s.token.data(), s.token.size(), 0) !=
            static_cast<ssize_t>(s.token.size())) {
            s.token = {};
        }
    } while (std::all_of(s.token.begin(), s.token.end(), [](std::uint8_t b) { return b == 0; }) ||
             sessions_.contains(s.token));
    sessions_.emplace(s.token, s);
    return s;
}

std::optional<SessionRecord> Directory::session(const api::Bytes16& token) const {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(token);
    if (it == sessions_.end()) return std::nullopt;
    return it->second;
}

}  // namespace zx::sim
