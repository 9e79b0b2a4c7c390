#pragma once
// The arena service client: one framed JSON request and response per connection.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "client-api/admin/records.hpp"
#include "client-api/arena/messages.hpp"
#include "client-api/record/recorder.hpp"
#include "common/error.hpp"

namespace zx::api {

inline constexpr std::size_t kArenaMaxResponse = 1'048'576;

struct ArenaClient {
    std::string endpoint;                      // "host:port", optionally "tcp://host:port"
    Bytes16 token{};                           // the session token
    std::chrono::milliseconds timeout{10000};  // connect, and each send and receive
    rec::RecordTap record{};                   // every answer, without its secrets
};

// An answer as a recording keeps it: credential tokens zeroed and invite codes blanked, since
// either lets its holder into the arena.
std::string recordable_response(ArenaServiceResponse r);

// Sends one request. An "Unknown" response is an error: the request may or may not have been
// applied, and it is never resent.
Result<ArenaServiceResponse> request(const ArenaClient& client, const ArenaServiceRequest& req);

// The typed calls of the arena thread.
Result<std::vector<ArenaStatusReport>> list_mine(const ArenaClient& client);
Result<ArenaCreatedReport> get_info(const ArenaClient& client, std::uint64_t arena_id);
Result<void> destroy(const ArenaClient& client, std::uint64_t arena_id);

}  // namespace zx::api
