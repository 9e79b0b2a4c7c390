/*
 * Drives the simulator's arena service through the client's arena API over a loopback connection.
 * A Rig builds the runtimes, the arena book and the server, seeds the demo arenas for ann, and
 * records which markets the book opens and closes. Tests open sessions directly in the shared
 * directory, make requests as ann or bob, and compare the replies with those records. The demo
 * state they rely on is arena 1, owned by ann with market 100001, and arena 2, owned by someone
 * else with market 100002.
 */
#include "sim/arena_service.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "client-api/arena/client.hpp"

namespace zx::sim {
namespace {

using namespace std::chrono_literals;
namespace ar = api::arena;

constexpr std::uint64_t kAnn = 1001;
constexpr std::uint64_t kBob = 1002;

// An arena service on a free port with the demo arenas seeded for ann, and the market
// callbacks recorded.
struct Rig {
    std::shared_ptr<Directory> directory;
    std::shared_ptr<ArenaBook> book;
    std::unique_ptr<TcpServer> server;
    std::vector<std::uint64_t> opened;
    std::vector<std::uint64_t> closed;
    std::vector<std::string> log;

    // The market and log callbacks capture this, so a Rig has to stay where it was constructed.
    explicit Rig(ArenaFaults faults = {}) {
        auto runtimes = build_runtimes(PortPlan::from_admin(kDefaultAdminPort), true);
        ArenaServiceConfig cfg;
        // The arena runtime is the last in the list, and it has to be read here, before the list
        // is moved into the directory.
        cfg.runtime = runtimes.back().descriptor.target;
        cfg.ingress = "127.0.0.1:11026";
        cfg.ingress_port = 11026;
        cfg.market_data_base = 11150;
        cfg.faults = faults;
        directory = std::make_shared<Directory>(
            std::vector<UserAccount>{{"ann", "pw", kAnn}, {"bob", "pw", kBob}},
            std::move(runtimes));
        book = std::make_shared<ArenaBook>(
            cfg, ArenaMarkets{[this](const MarketSpec& m) { opened.push_back(m.asset_id); },
                              [this](std::uint64_t asset) { closed.push_back(asset); }});
        // Seeding opens the demo markets through the callback above, so opened already holds both
        // of them before the first request arrives.
        book->seed_demo(kAnn);
        auto started = start_arena_service(book, directory,
                                           [this](const std::string& l) { log.push_back(l); });
        EXPECT_TRUE(started) << started.error().to_string();
        server = std::move(*started);
    }

    // Opens the session in the directory without a login, which lets a test hold a genuine token
    // for a runtime other than the arena one.
    api::ArenaClient client(std::uint64_t user, std::uint64_t runtime = kArenaRuntimeId) {
        const UserAccount account{user == kAnn ? "ann" : "bob", "pw", user};
        const SessionRecord s = directory->open_session(account, runtime);
        return api::ArenaClient{"127.0.0.1:" + std::to_string(server->port()), s.token, 2000ms};
    }
};

// The kill switch finds a market's ingress in the session's runtime: every market the demo
// opens must be one of the arena runtime's books.
TEST(SimArenaService, ArenaRuntimeAdvertisesTheDemoMarketsBooks) {
    Rig rig;
    std::vector<std::uint64_t> books;
    for (const auto& b : rig.directory->runtime(kArenaRuntimeId)->descriptor.books)
        books.push_back(b.book_id);
    // The vectors are compared element by element, so the books must also be listed in the order
    // in which the markets were opened.
    EXPECT_EQ(books, rig.opened);
}

TEST(SimArenaService, DemoUserOwnsOneArenaAndTradesInAnother) {
    Rig rig;
    const auto ann = rig.client(kAnn);
    auto list = api::list_mine(ann);
    ASSERT_TRUE(list) << list.error().to_string();
    ASSERT_EQ(list->size(), 2u);
    // The checks below count on the order of the list: ann's own arena first, then the one she
    // only trades in.
    const auto& own = (*list)[0];
    const auto& other = (*list)[1];
    EXPECT_EQ(own.owner_user_id, kAnn);
    ASSERT_TRUE(own.info && own.info->find_string("name"));
    EXPECT_EQ(*own.info->find_string("name"), "Demo duel");
    EXPECT_NE(other.owner_user_id, kAnn);
    // The info that carries the arena's name is given for the arena she owns and left out for the
    // other.
    EXPECT_FALSE(other.info);
    EXPECT_EQ(own.asset_id, 100001u);
    EXPECT_EQ(other.asset_id, 100002u);
    EXPECT_FALSE(own.invite_code.empty());
    EXPECT_EQ(rig.opened, (std::vector<std::uint64_t>{100001, 100002}));

    // A member is shown their own credential only; the owner all of them.
    auto info = api::get_info(ann, other.arena_id);
    ASSERT_TRUE(info) << info.error().to_string();
    ASSERT_EQ(info->credentials.size(), 1u);
    EXPECT_EQ(info->credentials[0].user_id, kAnn);
    EXPECT_EQ(info->credentials[0].role, (api::ArenaRole{api::ArenaRole::Kind::Trader, 3}));
    EXPECT_EQ(info->reference_price, 2'500'000u);
    // Each credential shown needs a nonzero token and a starting endowment filed under the same
    // user id.
    for (const auto& c : info->credentials) {
        EXPECT_NE(c.token, 0u);
        EXPECT_TRUE(info->initial_endowments.contains(c.user_id)) << c.user_id;
    }
    auto mine = api::get_info(ann, own.arena_id);
    ASSERT_TRUE(mine) << mine.error().to_string();
    ASSERT_TRUE(mine->credentials[1].metadata);
    EXPECT_EQ(*mine->credentials[1].metadata->find_string("label"), "Momentum bot");

    // Tokens and credentials never reach the log.
    for (const auto& line : rig.log) {
        EXPECT_EQ(line.find(json::u128_to_string(info->credentials[0].token)), std::string::npos);
    }
}

TEST(SimArenaService, OwnersDestroyAndTheMarketStops) {
    Rig rig;
    const auto ann = rig.client(kAnn);
    const auto bob = rig.client(kBob);

    // Ann trades in arena 2, so she is told that only its owner may destroy it. Bob belongs to
    // neither arena, and below he gets "not found" for arena 1 although it exists, both when
    // destroying it and when asking for its info.
    auto by_member = api::destroy(ann, 2);
    ASSERT_FALSE(by_member);
    EXPECT_EQ(by_member.error().to_string(),
              "Arena destroy failed: only the owner can destroy arena 2");
    auto by_stranger = api::destroy(bob, 1);
    ASSERT_FALSE(by_stranger);
    EXPECT_EQ(by_stranger.error().to_string(), "Arena destroy failed: arena 1 not found");
    EXPECT_EQ(api::get_info(bob, 1).error().to_string(), "Get info failed: arena 1 not found");
    // Refused requests must not have stopped a market; only the owner's destroy below adds to
    // closed.
    EXPECT_TRUE(rig.closed.empty());

    ASSERT_TRUE(api::destroy(ann, 1));
    EXPECT_EQ(rig.closed, (std::vector<std::uint64_t>{100001}));
    auto list = api::list_mine(ann);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].arena_id, 2u);
    EXPECT_TRUE(api::list_mine(bob)->empty());
}

TEST(SimArenaService, RefusesTokensItDidNotGrantForThisRuntime) {
    Rig rig;
    api::ArenaClient stranger = rig.client(kAnn);
    // Flipping every bit of one byte always changes the token, so it no longer matches the one
    // that was granted.
    stranger.token[0] ^= 0xff;
    EXPECT_EQ(api::list_mine(stranger).error().to_string(),
              "Arena list failed: invalid or expired session token");
    // This token is genuine but was opened for the exchange runtime, and it is refused with the
    // same message as a forged one.
    EXPECT_EQ(api::list_mine(rig.client(kAnn, kExchangeRuntimeId)).error().to_string(),
              "Arena list failed: invalid or expired session token");
}

TEST(SimArenaService, FaultFlags) {
    Rig failing_list(ArenaFaults{.list_error = true});
    EXPECT_EQ(api::list_mine(failing_list.client(kAnn)).error().to_string(),
              "Arena list failed: arena list unavailable (simulated)");

    Rig unknown_destroy(ArenaFaults{.destroy_unknown = true});
    const auto ann = unknown_destroy.client(kAnn);
    EXPECT_EQ(api::destroy(ann, 1).error().to_string(),
              "Arena application unknown; do not resend automatically: destroy outcome unknown "
              "(simulated)");
    // The simulated unknown outcome leaves the arena in place: ann still lists both, and no market
    // was closed.
    EXPECT_EQ(api::list_mine(ann)->size(), 2u);
    EXPECT_TRUE(unknown_destroy.closed.empty());
}

TEST(SimArenaService, TheRestOfTheProtocol) {
    Rig rig;
    const auto ann = rig.client(kAnn);
    const auto bob = rig.client(kBob);

    api::ArenaConfig cfg;
    // One trader gives two credentials; the one at index 1 belongs to the account endowed with the
    // 5,000,000 of trader cash.
    cfg.num_traders = 1;
    cfg.trader_cash = 5'000'000;
    auto created = api::request(bob, ar::Create{cfg});
    ASSERT_TRUE(created) << created.error().to_string();
    const auto& report = std::get<ar::Created>(*created).report;
    EXPECT_EQ(report.owner_user_id, kBob);
    EXPECT_EQ(report.credentials.size(), 2u);
    EXPECT_EQ(report.initial_endowments.at(report.credentials[1].user_id).cash, 5'000'000u);
    EXPECT_EQ(rig.opened.back(), report.asset_id);

    auto joined = api::request(ann, ar::Join{report.invite_code, std::nullopt, std::nullopt});
    ASSERT_TRUE(joined) << joined.error().to_string();
    EXPECT_EQ(std::get<ar::Joined>(*joined).membership.arena_id, report.arena_id);
    // The two demo arenas and the one just joined make three; leaving it further down brings the
    // count back to two.
    EXPECT_EQ(api::list_mine(ann)->size(), 3u);

    auto moved = api::request(bob, ar::Transition{report.arena_id, api::ArenaPhase::Suspended});
    ASSERT_TRUE(moved);
    EXPECT_EQ(std::get<ar::TransitionAck>(*moved).lifecycle, "Suspended");
    // The change bob makes as owner shows up in ann's list too, where the arena she joined last is
    // the last entry.
    EXPECT_EQ(api::list_mine(ann)->back().lifecycle, "Suspended");

    auto quota = api::request(bob, ar::GetMyQuota{});
    ASSERT_TRUE(quota);
    EXPECT_EQ(std::get<ar::Quota>(*quota).current_arenas, 1);

    ASSERT_TRUE(api::request(ann, ar::GetMyCredentials{report.arena_id}));
    ASSERT_TRUE(api::request(ann, ar::Leave{report.arena_id}));
    EXPECT_EQ(api::list_mine(ann)->size(), 2u);

    auto bad_join = api::request(ann, ar::Join{"nope", std::nullopt, std::nullopt});
    // A refusal by the service still counts as a successful request: the Result only holds an
    // error when no reply was obtained, and the refusal arrives inside it as an ErrorReply. That
    // is why the list size above is what shows that Leave took effect.
    ASSERT_TRUE(bad_join);
    EXPECT_EQ(std::get<ar::ErrorReply>(*bad_join).text, "unknown invite code");
}

}  // namespace
}  // namespace zx::sim
