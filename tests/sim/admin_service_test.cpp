/*
 * Runs the simulator's admin service on a loopback port and logs in to it with the client's own
 * discovery and login code, so each side of the protocol is checked against the other. A Sim keeps
 * the Directory it shares with the service, which lets a test take the token a login returned and
 * look up the session recorded under it. The last test needs no socket: it passes raw request
 * bodies straight to the handler.
 */
#include "sim/admin_service.hpp"

#include <gtest/gtest.h>

#include "client-api/session/login.hpp"
#include "client-api/session/validation.hpp"

namespace zx::sim {
namespace {

using namespace std::chrono_literals;

struct Sim {
    std::shared_ptr<Directory> directory;
    std::unique_ptr<TcpServer> server;
    std::string endpoint;

    explicit Sim(bool arena) {
        directory = std::make_shared<Directory>(
            std::vector<UserAccount>{{"ann", "s3cret", 1001}, {"bob", "pw", 1002}},
            build_runtimes(PortPlan::from_admin(kDefaultAdminPort), arena));
        // Port 0 lets the system pick a free port; the endpoint is then built from the port the
        // server reports.
        auto started = start_admin_service(directory, 0, [](const std::string&) {});
        EXPECT_TRUE(started) << started.error().to_string();
        server = std::move(*started);
        endpoint = "127.0.0.1:" + std::to_string(server->port());
    }

    Result<api::RuntimeSession> login(std::string_view user, std::string_view password,
                                      std::optional<std::string> kind,
                                      std::optional<std::string> runtime_id = std::nullopt) const {
        // The lookup ignores the name it is asked for and gives the same runtime_id each time, so
        // a test can choose a runtime without touching the process environment.
        api::LoginEnvironment env{[runtime_id](const char*) { return runtime_id; },
                                  api::AdminTimeouts{2000ms, 2000ms}};
        return api::discover_and_login(endpoint, user, password, std::move(kind), env);
    }
};

TEST(SimAdminService, EveryRuntimePassesTheClientsChecks) {
    for (const auto& rt : build_runtimes(PortPlan::from_admin(kDefaultAdminPort), true)) {
        EXPECT_TRUE(api::validate_descriptor(rt.descriptor)) << rt.descriptor.target.runtime_id;
    }
}

TEST(SimAdminService, LogsInToTheExchangeAndRecordsTheSession) {
    Sim sim(/*arena=*/true);
    auto s = sim.login("ann", "s3cret", std::nullopt);
    ASSERT_TRUE(s) << s.error().to_string();
    EXPECT_EQ(s->runtime.target.runtime_id, kExchangeRuntimeId);
    EXPECT_EQ(s->kind, api::RuntimeKind::Exchange);
    EXPECT_EQ(s->user_id, 1001u);
    EXPECT_EQ(s->assets.size(), 3u);
    EXPECT_EQ(s->runtime.books.at(0).market_data.to_string(), "239.255.42.1:11101");
    EXPECT_EQ(s->runtime.endpoints.market_relay, "127.0.0.1:11004");

    auto record = sim.directory->session(s->token);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->username, "ann");
    EXPECT_EQ(record->runtime_id, kExchangeRuntimeId);

    // Logging in again as the same user must open a session with a new token, not hand back the
    // first one.
    auto again = sim.login("ann", "s3cret", std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_NE(again->token, s->token);
}

TEST(SimAdminService, ArenaRuntimeOnRequest) {
    Sim sim(/*arena=*/true);
    auto s = sim.login("bob", "pw", "arena");
    ASSERT_TRUE(s) << s.error().to_string();
    EXPECT_EQ(s->kind, api::RuntimeKind::Arena);
    EXPECT_EQ(s->runtime.endpoints.arena_service, "127.0.0.1:11025");
    EXPECT_TRUE(s->assets.empty());

    Sim plain(/*arena=*/false);
    auto none = plain.login("bob", "pw", "arena");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message(),
              "no arena runtime is available here (discovered: 1 exchange)");
}

TEST(SimAdminService, Refusals) {
    Sim sim(/*arena=*/false);
    // Without a runtime id the refusal comes from discovery; with one, it comes from the login
    // itself. The fourth row has both a wrong password and an unknown runtime, and the password is
    // what gets reported. An unknown user reads the same as a wrong password.
    const std::tuple<std::string, std::string, std::optional<std::string>, std::string> rows[] = {
        {"ann", "wrong", std::nullopt, "discovery rejected: invalid username or password"},
        {"ann", "", std::nullopt, "discovery rejected: invalid username or password"},
        {"nobody", "s3cret", std::nullopt, "discovery rejected: invalid username or password"},
        {"ann", "s3cret!", "7", "login rejected: invalid username or password"},
        {"ann", "s3cret", "7", "login rejected: unknown runtime 7"},
    };
    for (const auto& [user, password, runtime_id, message] : rows) {
        auto s = sim.login(user, password, std::nullopt, runtime_id);
        ASSERT_FALSE(s) << user << "/" << password;
        EXPECT_EQ(s.error().message(), message);
    }
}

TEST(SimAdminService, MalformedAndUnofferedRequests) {
    Directory dir({{"ann", "pw", 1001}}, {});
    auto log = [](const std::string&) {};
    // The rows are broken JSON, a Login that lacks its password, and a well-formed request of a
    // kind the simulator refuses by name.
    const std::pair<std::string, std::string> rows[] = {
        {"{", "malformed request"},
        {R"({"type":"Login","payload":{"username":"ann"}})", "malformed request"},
        {R"({"type":"ForgotPassword","payload":{"email":"a@b"}})",
         "ForgotPassword is not supported by the simulator"},
    };
    for (const auto& [body, reason] : rows) {
        auto r = handle_admin_request(dir, body, log);
        ASSERT_TRUE(std::holds_alternative<api::AdminRejected>(r)) << body;
        EXPECT_EQ(std::get<api::AdminRejected>(r).reason, reason);
    }
}

}  // namespace
}  // namespace zx::sim
