#pragma once
// What every simulator service shares: accounts, runtimes and the sessions granted so far.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client-api/admin/records.hpp"
#include "sim/config.hpp"
#include "sim/runtimes.hpp"

namespace zx::sim {

struct SessionRecord {
    api::Bytes16 token{};
    std::uint64_t user_id = 0;
    std::string username;
    std::uint64_t runtime_id = 0;
    std::uint64_t expires_at_unix_ns = 0;
};

class Directory {
  public:
    // With a `sessions_file`, the sessions it holds are valid again and new ones are added.
    Directory(std::vector<UserAccount> users, std::vector<SimRuntime> runtimes,
              std::string sessions_file = {});

    // The account when the password matches (compared in constant time), else null.
    const UserAccount* authenticate(std::string_view name, std::string_view password) const;
    const std::vector<SimRuntime>& runtimes() const { return runtimes_; }
    const SimRuntime* runtime(std::uint64_t runtime_id) const;

    // Grants a session with a fresh random token, valid for a day.
    SessionRecord open_session(const UserAccount& user, std::uint64_t runtime_id);
    std::optional<SessionRecord> session(const api::Bytes16& token) const;

  private:
    std::vector<UserAccount> users_;
    std::vector<SimRuntime> runtimes_;
    mutable std::mutex mutex_;
    std::map<api::Bytes16, SessionRecord> sessions_;
    std::string sessions_file_;
};

}  // namespace zx::sim
