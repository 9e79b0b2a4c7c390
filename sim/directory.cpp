/*
 * Checks logins, looks up runtimes and keeps the granted sessions in a map keyed by token. When a
 * sessions file is named, the constructor loads it and open_session() appends a line for each new
 * session, so the two line helpers must agree on the field order. Users and runtimes stay fixed
 * after construction and are read without the lock; the mutex guards the session map and the
 * appends.
 */
#include "sim/directory.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace zx::sim {
namespace {

// Looks at every byte whatever the inputs, so timing says nothing about where they differ.
bool same_secret(std::string_view a, std::string_view b) {
    // A length difference is recorded up front, because the loop reads the missing bytes of the
    // shorter text as zero and would otherwise take a text with trailing zero bytes for its
    // shorter twin.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        auto y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff = static_cast<unsigned char>(diff | (x ^ y));
    }
    return diff == 0;
}

// One session per line: the token in hex, user id, runtime id, expiry; the user name last.
std::string session_line(const SessionRecord& s) {
    std::string hex;
    for (const std::uint8_t b : s.token)
        hex += fmt::format("{:02x}", b);
    return fmt::format("{} {} {} {} {}\n", hex, s.user_id, s.runtime_id, s.expires_at_unix_ns,
                       s.username);
}

std::optional<SessionRecord> parse_session_line(const std::string& line) {
    std::istringstream in(line);
    std::string hex;
    SessionRecord s;
    // Refuses a line that lacks a field. The length check also keeps the two-digit reads below
    // within the hex text.
    if (!(in >> hex >> s.user_id >> s.runtime_id >> s.expires_at_unix_ns >> s.username) ||
        hex.size() != 2 * s.token.size()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < s.token.size(); ++i) {
        unsigned v = 0;
        if (std::sscanf(hex.c_str() + 2 * i, "%2x", &v) != 1) return std::nullopt;
        s.token[i] = static_cast<std::uint8_t>(v);
    }
    return s;
}

}  // namespace

Directory::Directory(std::vector<UserAccount> users, std::vector<SimRuntime> runtimes,
                     std::string sessions_file)
    : users_(std::move(users)),
      runtimes_(std::move(runtimes)),
      sessions_file_(std::move(sessions_file)) {
    if (sessions_file_.empty()) return;
    std::ifstream in(sessions_file_);
    for (std::string line; std::getline(in, line);) {
        // Lines that do not parse are skipped, and if a token occurs twice emplace keeps the first
        // record.
        if (const auto s = parse_session_line(line)) sessions_.emplace(s->token, *s);
    }
}

const UserAccount* Directory::authenticate(std::string_view name, std::string_view password) const {
    const UserAccount* found = nullptr;
    for (const auto& u : users_) {
        // There is no early exit, so the place of a name in the list does not shorten the search;
        // if a name occurs twice, the last account wins.
        if (u.name == name) found = &u;
    }
    // The comparison runs for an unknown name too, and its result counts only if an account was
    // found.
    bool ok = same_secret(found != nullptr ? found->password : std::string_view(), password);
    return found != nullptr && ok ? found : nullptr;
}

const SimRuntime* Directory::runtime(std::uint64_t runtime_id) const {
    for (const auto& r : runtimes_) {
        // The result points into runtimes_, so it is valid only as long as the directory lives.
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
    // Held from the token check to the file append, so two callers cannot take the same token or
    // mix their lines.
    std::lock_guard lock(mutex_);
    do {
        // A failed or short read clears the token, which the loop condition then refuses, so the
        // draw is repeated rather than granting a partly random token.
        if (::getrandom(s.token.data(), s.token.size(), 0) !=
            static_cast<ssize_t>(s.token.size())) {
            s.token = {};
        }
    } while (std::all_of(s.token.begin(), s.token.end(), [](std::uint8_t b) { return b == 0; }) ||
             sessions_.contains(s.token));
    sessions_.emplace(s.token, s);
    if (!sessions_file_.empty()) {
        // The tokens are the sessions' secrets: only the owner may read the file.
        const int fd =
            ::open(sessions_file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        // If the file cannot be opened the session still works from memory, but a later run will
        // not know it.
        if (fd >= 0) {
            const std::string line = session_line(s);
            (void)!::write(fd, line.data(), line.size());
            ::close(fd);
        }
    }
    return s;
}

std::optional<SessionRecord> Directory::session(const api::Bytes16& token) const {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(token);
    if (it == sessions_.end()) return std::nullopt;
    // Returns a copy, so the caller can use the record after the lock is released.
    return it->second;
}

}  // namespace zx::sim
