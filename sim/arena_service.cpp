/*
 * Keeps the simulator's arenas in memory and answers arena requests over TCP. A connection carries
 * one length-prefixed message, a 16-byte session token followed by JSON; the token is resolved to
 * a user through the Directory, and ArenaBook::handle runs the request for that user. One mutex
 * guards the arenas and the id counters, and the private helpers expect their caller to hold it.
 * Opening and closing the matching markets is left to callbacks, which run after the mutex is
 * released. Each arena shares its phase with its market, so a transition reaches the market
 * without a callback.
 */
#include "sim/arena_service.hpp"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <span>
#include <utility>

#include <fmt/format.h>

#include "client-api/arena/client.hpp"
#include "client-api/json/reader.hpp"
#include "client-api/net/tcp.hpp"

namespace zx::sim {
namespace {

using namespace std::chrono_literals;
using api::ArenaServiceResponse;
namespace ar = api::arena;

// Both limits are also reported at login by the admin service, which has its own copy of the
// numbers.
constexpr std::uint8_t kQuotaArenas = 4;
constexpr std::uint8_t kQuotaTraders = 8;
// Owner of the second demo arena, so that the demo user sees one arena they do not own.
constexpr std::uint64_t kHouseUser = 900;

// Draws 16 random bytes until they form a value other than zero, so a token is never 0. A failed
// or short read leaves t at 0 and the loop tries again.
json::U128 random_token() {
    json::U128 t = 0;
    while (t == 0) {
        std::array<std::uint8_t, 16> b{};
        if (::getrandom(b.data(), b.size(), 0) != static_cast<ssize_t>(b.size())) continue;
        // The first byte ends up highest: bytes 01, 02 give 0x01 and then 0x0102.
        for (std::uint8_t x : b)
            t = (t << 8) | x;
    }
    return t;
}

// The arena id in front keeps codes of different arenas apart even if their random letters agree.
// The alphabet leaves out I, O, 0 and 1, which are easily confused; its 32 letters divide 256
// evenly, so the remainder favours none of them.
std::string invite_for(std::uint64_t arena_id) {
    static constexpr std::string_view kLetters = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::array<std::uint8_t, 6> b{};
    if (::getrandom(b.data(), b.size(), 0) != static_cast<ssize_t>(b.size())) b.fill(0);
    std::string code = fmt::format("{}-", arena_id);
    for (std::uint8_t x : b)
        code.push_back(kLetters[x % kLetters.size()]);
    return code;
}

std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Gives the branches of handle a value of the common response type, whichever reply they return
// otherwise.
ArenaServiceResponse error(std::string text) {
    return ar::ErrorReply{std::move(text)};
}

json::Value label_of(const char* text) {
    return json::Value::object().add("label", json::Value::string(text));
}

// Caps the figure at INT64_MAX before the cast, so a request for 2^63 becomes the largest positive
// amount and not a negative one. A missing figure takes the fallback, while an explicit 0 is kept.
std::int64_t signed_figure(std::optional<std::uint64_t> v, std::int64_t fallback) {
    constexpr auto kMax = static_cast<std::uint64_t>(INT64_MAX);
    if (!v) return fallback;
    return static_cast<std::int64_t>(std::min(*v, kMax));
}

}  // namespace

// The owner is not listed among the members, so both have to be checked.
bool SimArena::visible_to(std::uint64_t user) const {
    return user == owner_user_id ||
           std::find(members.begin(), members.end(), user) != members.end();
}

ArenaBook::ArenaBook(ArenaServiceConfig config, ArenaMarkets markets)
    : config_(std::move(config)), markets_(std::move(markets)) {}

// Each call draws a new token, so no two participants are handed the same one on purpose. The name
// follows from the id: user 900 becomes "u900".
api::ArenaCredential ArenaBook::credential(api::ArenaRole role, std::uint64_t user,
                                           std::optional<json::Value> metadata) {
    api::ArenaCredential c;
    c.role = role;
    c.user_id = user;
    c.username = fmt::format("u{}", user);
    c.token = random_token();
    c.metadata = std::move(metadata);
    return c;
}

// The caller must hold mu_, since this advances both id counters and inserts into the map. The
// returned reference is the stored arena, so what the caller changes through it is kept.
SimArena& ArenaBook::make_arena(std::uint64_t owner, std::optional<json::Value> info,
                                std::uint8_t num_traders, std::uint64_t reference_price,
                                std::int64_t cash, std::int64_t inventory,
                                const std::optional<json::Value>& trader_metadata) {
    SimArena a;
    a.arena_id = next_arena_++;
    a.owner_user_id = owner;
    a.num_traders = num_traders;
    a.invite_code = invite_for(a.arena_id);
    a.created_at_ms = now_ms();
    a.info = std::move(info);
    a.reference_price = reference_price;
    a.initial_cash = cash;
    a.initial_inventory = inventory;
    // The generator takes position 0, which puts trader i at position i. seed_demo relies on this
    // when it picks credentials by index.
    a.credentials.push_back(
        credential({api::ArenaRole::Kind::Generator, 0}, next_bot_user_++, std::nullopt));
    for (std::uint8_t i = 1; i <= num_traders; ++i) {
        a.credentials.push_back(
            credential({api::ArenaRole::Kind::Trader, i}, next_bot_user_++, trader_metadata));
    }
    // Arena ids only count up, so the key is new even after older arenas were destroyed.
    auto [it, inserted] = arenas_.emplace(a.arena_id, std::move(a));
    return it->second;
}

// Creates an arena the user owns and one they only trade in. The market specs are collected in the
// locked block and opened after it.
void ArenaBook::seed_demo(std::uint64_t user) {
    std::vector<MarketSpec> opened;
    {
        std::lock_guard lock(mu_);
        SimArena& own =
            make_arena(user, json::Value::object().add("name", json::Value::string("Demo duel")), 2,
                       1'000'000, 10'000'000'000, 1'000, std::nullopt);
        own.credentials[1].metadata = label_of("Momentum bot");
        opened.push_back(market_of(own));

        // Someone else's arena, unnamed, where the user trades as trader 3.
        SimArena& other =
            make_arena(kHouseUser, std::nullopt, 3, 2'500'000, 5'000'000'000, 500, std::nullopt);
        // The lifecycle text and the shared phase describe the same state and have to be set
        // together.
        other.lifecycle = "Auction";
        other.phase->store(phase_of_lifecycle(other.lifecycle));
        // Puts the user in trader 3's place of the bot id. This has to come before market_of,
        // which copies the participants' ids.
        other.credentials[3].user_id = user;
        other.credentials[3].username = fmt::format("u{}", user);
        // Without this entry the arena would stay hidden from the user, because holding a
        // credential does not make it visible.
        other.members.push_back(user);
        opened.push_back(market_of(other));
    }
    if (markets_.open) {
        for (const auto& m : opened)
            markets_.open(m);
    }
}

// Builds the specs under the lock and returns copies, so the caller can use them without it.
std::vector<MarketSpec> ArenaBook::markets() const {
    std::lock_guard lock(mu_);
    std::vector<MarketSpec> out;
    for (const auto& [id, a] : arenas_)
        out.push_back(market_of(a));
    return out;
}

// Takes no lock itself; its callers already hold mu_.
MarketSpec ArenaBook::market_of(const SimArena& a) const {
    MarketSpec m;
    m.asset_id = a.asset_id();
    m.kind = MarketKind::Arena;
    m.reference_price = a.reference_price;
    m.tick_size = 100;
    m.volatility_ticks = 3;
    m.phase_offset_ms = 0;
    // The generator is included, so an arena for 2 traders has 3 participants.
    for (const auto& c : a.credentials)
        m.participants.push_back(c.user_id);
    m.initial_cash = a.initial_cash;
    m.initial_inventory = a.initial_inventory;
    // Copies the pointer and not the value, so a later Transition is seen by a market that is
    // already open.
    m.arena_phase = a.phase;
    return m;
}

api::ArenaStatusReport ArenaBook::status_of(const SimArena& a) const {
    api::ArenaStatusReport r;
    r.arena_id = a.arena_id;
    r.asset_id = a.asset_id();
    r.owner_user_id = a.owner_user_id;
    r.lifecycle = a.lifecycle;
    r.num_traders = a.num_traders;
    // Counts the generator too and stops at 255, the most that fits in the eight-bit field.
    r.num_participants =
        static_cast<std::uint8_t>(std::min<std::size_t>(a.credentials.size(), 255));
    r.invite_code = a.invite_code;
    r.created_at_ms = a.created_at_ms;
    r.market_data_port = static_cast<std::uint16_t>(config_.market_data_base + a.arena_id);
    r.info = a.info;
    return r;
}

// Describes the arena as one user may see it: the credentials are filtered first, and the
// endowments are then filled from what was kept.
api::ArenaCreatedReport ArenaBook::report_of(const SimArena& a, std::uint64_t user) const {
    api::ArenaCreatedReport r;
    r.runtime = config_.runtime;
    r.ingress = config_.ingress;
    r.arena_id = a.arena_id;
    r.asset_id = a.asset_id();
    r.owner_user_id = a.owner_user_id;
    // A member is shown their own credentials only; the owner sees them all.
    for (const auto& c : a.credentials) {
        if (a.owner_user_id == user || c.user_id == user) r.credentials.push_back(c);
    }
    // The last part of the address runs from 1 to 250: arena 249 gets 250 and arena 250 starts
    // again at 1. The port still tells such arenas apart, as it grows with the id.
    r.market_data_multicast_addr = fmt::format("239.255.43.{}:{}", a.arena_id % 250 + 1,
                                               config_.market_data_base + a.arena_id);
    r.ingress_port = config_.ingress_port;
    r.invite_code = a.invite_code;
    // Goes over the filtered list, so a member does not learn the ids of other participants from
    // the endowments.
    for (const auto& c : r.credentials) {
        r.initial_endowments[c.user_id] = {static_cast<std::uint64_t>(a.initial_cash),
                                           static_cast<std::uint64_t>(a.initial_inventory)};
    }
    r.reference_price = a.reference_price;
    r.info = a.info;
    return r;
}

// Someone who joined by invite code holds no credential of their own, so their list is empty; the
// owner gets the full list.
api::ArenaMembership ArenaBook::membership_of(const SimArena& a, std::uint64_t user) const {
    api::ArenaMembership m;
    m.runtime = config_.runtime;
    m.ingress = config_.ingress;
    m.arena_id = a.arena_id;
    m.asset_id = a.asset_id();
    for (const auto& c : a.credentials)
        if (c.user_id == user || a.owner_user_id == user) m.credentials.push_back(c);
    // Borrows the address from report_of to keep its formula in one place. It does not depend on
    // the user, so asking as the owner changes nothing.
    m.market_data_multicast_addr = report_of(a, a.owner_user_id).market_data_multicast_addr;
    m.ingress_port = config_.ingress_port;
    return m;
}

// Runs one request for a user whose session was already checked. The lock lives inside the visitor
// and is gone when std::visit returns; opened and closed carry the market work out of it.
ArenaServiceResponse ArenaBook::handle(std::uint64_t user, const api::ArenaServiceRequest& req) {
    std::optional<MarketSpec> opened;
    std::optional<std::uint64_t> closed;
    ArenaServiceResponse reply = std::visit(
        [&](const auto& r) -> ArenaServiceResponse {
            using T = std::decay_t<decltype(r)>;
            std::lock_guard lock(mu_);
            // Gives null both for an arena that does not exist and for one the user may not see,
            // so the replies do not reveal hidden arenas. Some request types do not use it, hence
            // the attribute.
            [[maybe_unused]] auto find = [&](std::uint64_t id) -> SimArena* {
                auto it = arenas_.find(id);
                return it != arenas_.end() && it->second.visible_to(user) ? &it->second : nullptr;
            };
            if constexpr (std::is_same_v<T, ar::ListMine>) {
                if (config_.faults.list_error) return error("arena list unavailable (simulated)");
                ar::ArenaList list;
                for (const auto& [id, a] : arenas_)
                    if (a.visible_to(user)) list.arenas.push_back(status_of(a));
                return list;
            } else if constexpr (std::is_same_v<T, ar::GetInfo>) {
                const SimArena* a = find(r.arena_id);
                if (!a) return error(fmt::format("arena {} not found", r.arena_id));
                return ar::Info{report_of(*a, user)};
            } else if constexpr (std::is_same_v<T, ar::Destroy>) {
                // Answers before the arena is looked up, so with this fault on nothing is
                // destroyed.
                if (config_.faults.destroy_unknown) {
                    return ar::UnknownReply{"destroy outcome unknown (simulated)"};
                }
                const SimArena* a = find(r.arena_id);
                if (!a) return error(fmt::format("arena {} not found", r.arena_id));
                if (a->owner_user_id != user) {
                    return error(fmt::format("only the owner can destroy arena {}", r.arena_id));
                }
                // Read before the erase, after which a no longer points to an arena.
                closed = a->asset_id();
                arenas_.erase(r.arena_id);
                return ar::Destroyed{r.arena_id};
            } else if constexpr (std::is_same_v<T, ar::GetMyQuota>) {
                const auto owned = std::count_if(arenas_.begin(), arenas_.end(), [&](auto& kv) {
                    return kv.second.owner_user_id == user;
                });
                return ar::Quota{kQuotaArenas, kQuotaTraders, static_cast<std::uint8_t>(owned)};
            } else if constexpr (std::is_same_v<T, ar::Create>) {
                const auto owned = std::count_if(arenas_.begin(), arenas_.end(), [&](auto& kv) {
                    return kv.second.owner_user_id == user;
                });
                // Only owned arenas count, not joined ones. A user who has the demo arena can
                // therefore create three more.
                if (owned >= kQuotaArenas) return error("arena quota reached");
                const api::ArenaConfig& c = r.config;
                const std::uint8_t traders = c.num_traders.value_or(2);
                if (traders == 0 || traders > kQuotaTraders) {
                    return error(fmt::format("num_traders must be 1 to {}", kQuotaTraders));
                }
                // Without a risk section, or with a price below 10,000, the default applies: 9,999
                // becomes 1,000,000, while 10,000 is kept.
                const std::uint64_t price = c.risk && c.risk->reference_price >= 10'000
                                                ? c.risk->reference_price
                                                : 1'000'000;
                SimArena& a = make_arena(user, c.info, traders, price,
                                         signed_figure(c.trader_cash, 1'000'000'000),
                                         signed_figure(c.trader_inventory, 100), c.trader_metadata);
                // Copied while the lock is held, so the callback later works on its own spec.
                opened = market_of(a);
                return ar::Created{report_of(a, user)};
            } else if constexpr (std::is_same_v<T, ar::Join>) {
                // Searches all arenas instead of using find, because the arena is not visible to
                // the user before they join.
                auto it = std::find_if(arenas_.begin(), arenas_.end(), [&](auto& kv) {
                    return kv.second.invite_code == r.invite_code;
                });
                if (it == arenas_.end()) return error("unknown invite code");
                SimArena& a = it->second;
                // Joining twice adds no second entry, and an owner who uses their own code is not
                // made a member.
                if (!a.visible_to(user)) a.members.push_back(user);
                return ar::Joined{membership_of(a, user)};
            } else if constexpr (std::is_same_v<T, ar::Leave>) {
                SimArena* a = find(r.arena_id);
                if (!a) return error(fmt::format("arena {} not found", r.arena_id));
                if (a->owner_user_id == user)
                    return error("the owner cannot leave; destroy instead");
                // Ends the visibility but leaves the credentials alone, so a user with a trader
                // place gets it back by joining again.
                std::erase(a->members, user);
                return ar::Left{r.arena_id};
            } else if constexpr (std::is_same_v<T, ar::Transition>) {
                SimArena* a = find(r.arena_id);
                if (!a) return error(fmt::format("arena {} not found", r.arena_id));
                if (a->owner_user_id != user) {
                    return error(fmt::format("only the owner can move arena {}", r.arena_id));
                }
                // The phase is derived from the new text, so the two cannot differ after this
                // step.
                a->lifecycle = std::string(api::phase_name(r.target));
                a->phase->store(phase_of_lifecycle(a->lifecycle));
                return ar::TransitionAck{r.arena_id, a->lifecycle};
            } else {
                // A request type without a branch stops the build here instead of being answered
                // with credentials.
                static_assert(std::is_same_v<T, ar::GetMyCredentials>);
                const SimArena* a = find(r.arena_id);
                if (!a) return error(fmt::format("arena {} not found", r.arena_id));
                return ar::MyCredentials{membership_of(*a, user)};
            }
        },
        req);
    // The market callbacks run outside the lock: they take the relay's own.
    if (opened && markets_.open) markets_.open(*opened);
    // The arena has already left the book, so a callback that lists the markets no longer finds
    // it.
    if (closed && markets_.close) markets_.close(*closed);
    return reply;
}

// Checks the token before parsing the JSON. A session opened for another runtime is refused with
// the same text as an unknown one. The user id comes from the session and not from the request, so
// a client cannot act for someone else.
api::ArenaServiceResponse handle_arena_request(ArenaBook& book, const Directory& directory,
                                               const api::Bytes16& token, std::string_view json) {
    const auto session = directory.session(token);
    if (!session || session->runtime_id != book.config().runtime.runtime_id) {
        return ar::ErrorReply{"invalid or expired session token"};
    }
    auto doc = json::parse(json);
    if (!doc) return ar::ErrorReply{"malformed request"};
    auto req = api::decode_request(*doc);
    if (!req) return ar::ErrorReply{"malformed request"};
    return book.handle(session->user_id, *req);
}

// The handler shares ownership of the book and the directory, so both live as long as it does.
Result<std::unique_ptr<TcpServer>> start_arena_service(std::shared_ptr<ArenaBook> book,
                                                       std::shared_ptr<Directory> directory,
                                                       ArenaLogFn log) {
    return TcpServer::start(book->config().port, [book, directory, log](net::Socket& sock) {
        std::array<std::byte, 4> len{};
        if (!net::read_exact(sock, len, net::deadline_in(5s))) return;
        const std::uint32_t n = net::get_u32_le(len.data());
        // The body must hold at least the 16 token bytes, which also keeps n - 16 below from
        // wrapping. A body of exactly 16 leaves the JSON empty.
        if (n < 16 || n > api::kArenaMaxResponse) return;
        std::vector<std::byte> body(n);
        if (!net::read_exact(sock, body, net::deadline_in(5s))) return;
        api::Bytes16 token{};
        for (std::size_t i = 0; i < token.size(); ++i)
            token[i] = static_cast<std::uint8_t>(body[i]);
        // A view into body, which outlives both uses below.
        const std::string_view json(reinterpret_cast<const char*>(body.data()) + 16, n - 16);
        const ArenaServiceResponse reply = handle_arena_request(*book, *directory, token, json);
        // Only the variant names: requests and answers can carry credential tokens.
        std::string what = "malformed";
        // Parses a second time just to name the request. This does not depend on the token, so the
        // log also names a request whose session was refused.
        if (auto doc = json::parse(json)) {
            if (auto req = api::decode_request(*doc)) what = std::string(api::request_name(*req));
        }
        log(fmt::format("arena: {} -> {}", what, api::response_status(reply)));
        const std::string text = api::serialize_response(reply);
        net::put_u32_le(len.data(), static_cast<std::uint32_t>(text.size()));
        // The text follows only if its length went out, as it would mean nothing without it.
        if (net::write_all(sock, len, net::deadline_in(5s))) {
            (void)net::write_all(sock, std::as_bytes(std::span(text)), net::deadline_in(5s));
        }
    });
}

}  // namespace zx::sim
