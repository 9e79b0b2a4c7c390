#pragma once
// The arena runtime's arena service: the arenas users own or joined, answered one framed
// request per connection behind the session token.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client-api/admin/records.hpp"
#include "client-api/arena/messages.hpp"
#include "sim/directory.hpp"
#include "sim/market_model.hpp"
#include "sim/tcp_server.hpp"

namespace zx::sim {

// Ways to make the service misbehave on purpose, for tests of its clients.
struct ArenaFaults {
    bool list_error = false;       // "ListMine" is answered "Error"
    bool destroy_unknown = false;  // "Destroy" is answered "Unknown" and not applied
};

struct ArenaServiceConfig {
    std::uint16_t port = 0;  // on 127.0.0.1; 0 picks a free port
    api::RuntimeTarget runtime;
    std::string ingress;  // the arena runtime's trading ingress, "host:port"
    std::uint16_t ingress_port = 0;
    std::uint16_t market_data_base = 0;  // arena n multicasts on base + n
    ArenaFaults faults;
};

// Where the arenas' markets live; both may be empty.
struct ArenaMarkets {
    std::function<void(const MarketSpec&)> open;
    std::function<void(std::uint64_t asset_id)> close;
};

struct SimArena {
    std::uint64_t arena_id = 0;
    std::uint64_t owner_user_id = 0;
    std::string lifecycle = "Trade";
    std::uint8_t num_traders = 0;
    std::string invite_code;
    std::int64_t created_at_ms = 0;
    std::optional<json::Value> info;
    std::vector<api::ArenaCredential> credentials;
    std::uint64_t reference_price = 0;
    std::int64_t initial_cash = 0;  // every participant starts alike
    std::int64_t initial_inventory = 0;
    std::vector<std::uint64_t> members;  // users who joined, besides the owner
    // The lifecycle's phase code, read by the arena's market.
    std::shared_ptr<std::atomic<std::uint8_t>> phase =
        std::make_shared<std::atomic<std::uint8_t>>(4);

    std::uint64_t asset_id() const { return api::kArenaAssetIdMin + arena_id; }
    bool visible_to(std::uint64_t user) const;
};

// The arenas and the rules that change them; every member function takes the lock.
class ArenaBook {
  public:
    ArenaBook(ArenaServiceConfig config, ArenaMarkets markets);

    // Arenas for the demo: `user` owns the first and is a trader in the second.
    void seed_demo(std::uint64_t user);

    api::ArenaServiceResponse handle(std::uint64_t user, const api::ArenaServiceRequest& req);
    std::vector<MarketSpec> markets() const;
    const ArenaServiceConfig& config() const { return config_; }

  private:
    SimArena& make_arena(std::uint64_t owner, std::optional<json::Value> info,
                         std::uint8_t num_traders, std::uint64_t reference_price, std::int64_t cash,
                         std::int64_t inventory, const std::optional<json::Value>& trader_metadata);
    api::ArenaStatusReport status_of(const SimArena& a) const;
    // What `user` may see of the arena.
    api::ArenaCreatedReport report_of(const SimArena& a, std::uint64_t user) const;
    api::ArenaMembership membership_of(const SimArena& a, std::uint64_t user) const;
    MarketSpec market_of(const SimArena& a) const;
    api::ArenaCredential credential(api::ArenaRole role, std::uint64_t user,
                                    std::optional<json::Value> metadata);

    ArenaServiceConfig config_;
    ArenaMarkets markets_;
    mutable std::mutex mu_;
    std::map<std::uint64_t, SimArena> arenas_;
    std::uint64_t next_arena_ = 1;
    std::uint64_t next_bot_user_ = 7001;
};

// Answers one framed request body (token and JSON). An unknown token gets "Error".
api::ArenaServiceResponse handle_arena_request(ArenaBook& book, const Directory& directory,
                                               const api::Bytes16& token, std::string_view json);

using ArenaLogFn = std::function<void(const std::string&)>;
Result<std::unique_ptr<TcpServer>> start_arena_service(std::shared_ptr<ArenaBook> book,
                                                       std::shared_ptr<Directory> directory,
                                                       ArenaLogFn log);

}  // namespace zx::sim
