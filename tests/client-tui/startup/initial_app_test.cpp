/*
 * Tests the steps that turn saved settings into the first state of the program: choosing
 * credentials and runtime, building the App from LoginDefaults, probing servers and applying the
 * list sorts. Credentials are looked up through a function built over a map, so those tests leave
 * the real environment alone. The probe test does use the system, with a loopback listener whose
 * answer comes back through a channel. The remaining tests compare plain values and need no set-up
 * from one another.
 */
#include "client-tui/startup/initial_app.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace zx::tui {
namespace {

using Env = std::map<std::string, std::string>;

// The lambda owns the map it was given, so the lookup stays valid after the argument is gone. A
// missing name gives nullopt while a name set to "" gives an empty string, and the username tests
// depend on that difference.
api::EnvLookup env_of(Env vars) {
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// The connection section exists here even when username is nullopt, so this covers a section
// without a username.
api::ClientConfig config_user(std::optional<std::string> username) {
    api::ClientConfig cfg;
    cfg.connection.emplace();
    cfg.connection->username = std::move(username);
    return cfg;
}

TEST(SavedCredentials, UsernameAndPasswordSources) {
    struct Case {
        Env env;
        std::optional<std::string> configured;
        std::string username, password;
    };
    // The environment beats the configured name, but an empty ZENTRIVOX_USER counts as not given
    // and falls back to "cfg". With neither source the result is an empty string, not an error.
    const std::vector<Case> cases = {
        {{}, std::nullopt, "", ""},
        {{{"ZENTRIVOX_USER", "env"}, {"ZENTRIVOX_PASS", "pw"}}, "cfg", "env", "pw"},
        {{{"ZENTRIVOX_USER", ""}}, "cfg", "cfg", ""},
        {{}, "cfg", "cfg", ""},
        {{}, "", "", ""},
        // The password is taken as it is, spaces and all.
        {{{"ZENTRIVOX_PASS", " p w "}}, std::nullopt, "", " p w "},
    };
    for (const auto& c : cases) {
        const auto env = env_of(c.env);
        EXPECT_EQ(resolve_username(env, config_user(c.configured)), c.username);
        EXPECT_EQ(resolve_password(env), c.password);
    }
    // Here the configuration is left at its defaults, without the connection section that
    // config_user creates; the lookup must cope with that and give "".
    EXPECT_EQ(resolve_username(env_of({}), api::ClientConfig{}), "");
}

TEST(RuntimeChoice, FromTheOptionValue) {
    // Letter case does not matter here, although the command-line parser refuses "Arena". Empty
    // and unknown text both fall back to Auto, so this function has no failure result.
    const std::vector<std::pair<std::string, RuntimeChoice>> cases = {
        {"auto", RuntimeChoice::Auto},
        {"exchange", RuntimeChoice::Exchange},
        {"arena", RuntimeChoice::Arena},
        {"ARENA", RuntimeChoice::Arena},
        {"Exchange", RuntimeChoice::Exchange},
        {"", RuntimeChoice::Auto},
        {"x", RuntimeChoice::Auto},
    };
    for (const auto& [text, choice] : cases)
        EXPECT_EQ(runtime_choice_of(text), choice) << text;
}

std::vector<ServerEntry> three_servers() {
    return {{"A", "a", "a:1", {}, {}}, {"B", "b", "b:1", {}, {}}, {"C", "c", "c:1", {}, {}}};
}

TEST(InitialApp, LoginScreenStartingState) {
    struct Case {
        std::string username, password;
        bool auto_login;
        LoginFocus focus;
    };
    // Automatic login needs both a username and a password. Focus depends on the username alone:
    // it goes to the first field still to be filled, and a password without a name leaves it on
    // Username.
    const std::vector<Case> cases = {
        {"", "", false, LoginFocus::Username},
        {"alice", "", false, LoginFocus::Password},
        {"", "secret", false, LoginFocus::Username},
        {"alice", "secret", true, LoginFocus::Password},
    };
    for (const auto& c : cases) {
        LoginDefaults d;
        d.servers = three_servers();
        d.username = c.username;
        d.password = c.password;
        d.runtime_choice = RuntimeChoice::Arena;
        d.market_capacity = 7;
        // The defaults are moved away here, so the checks below compare with the case and a fresh
        // three_servers() instead of reading d again.
        const App app = initial_app(std::move(d), {});
        EXPECT_EQ(app.login.auto_login, c.auto_login) << c.username << "/" << c.password;
        EXPECT_EQ(app.login.focus, c.focus) << c.username << "/" << c.password;
        EXPECT_EQ(app.login.username, c.username);
        EXPECT_EQ(app.login.password, c.password);
        EXPECT_EQ(app.login.servers, three_servers());
        // The status list has one entry for each of the three servers, all waiting for an answer
        // from the start.
        EXPECT_EQ(app.login.probe_status,
                  (std::vector<ProbeStatus>{ProbeStatus::Probing, ProbeStatus::Probing,
                                            ProbeStatus::Probing}));
        EXPECT_EQ(app.login.selected_server, 0u);
        EXPECT_FALSE(app.login.selection_moved);
        EXPECT_EQ(app.login.runtime_choice, RuntimeChoice::Arena);
        EXPECT_EQ(app.market_capacity, 7u);
        EXPECT_EQ(app.view.screen, Screen::Login);
        EXPECT_FALSE(app.login.show_password || app.login.in_progress ||
                     app.login.auto_login_tried);
        EXPECT_FALSE(app.login.status_message);
    }
}

TEST(InitialApp, NamedProfileCountsAsTheUsersSelection) {
    LoginDefaults d;
    d.servers = three_servers();
    // Index 2 is the third entry, "C". Unlike the default start at index 0, a preselected server
    // also sets selection_moved.
    d.preselected = 2;
    const App app = initial_app(std::move(d), {});
    EXPECT_EQ(app.login.selected_server, 2u);
    EXPECT_TRUE(app.login.selection_moved);
}

TEST(Probes, EveryServerAnswersUnderItsIndex) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at zero, so the kernel picks a free one and parallel runs do not collide;
    // getsockname reads the chosen number back below.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Nothing here calls accept. The kernel completes connections into the listen queue, which is
    // enough for a connecting probe to succeed.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string up = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    // The first address cannot be parsed and must still produce an answer, or a screen waiting for
    // one would show it as probing forever.
    const std::vector<ServerEntry> servers = {{"down", "", "not an endpoint", {}, {}},
                                              {"up", "", "tcp://" + up, {}, {}}};
    auto probes = start_probes(servers);
    ASSERT_TRUE(probes);
    std::map<std::size_t, bool> answers;
    // One absolute deadline covers all receives, so the five seconds do not start again with each
    // answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Answers may come in either order. The map is keyed by index, so the comparison does not
    // depend on order, and a repeated index does not count as a second server.
    while (answers.size() < 2) {
        auto [r, err] = probes->recv_until(deadline);
        // No value means a timeout or a closed channel; the comparison after the loop then fails
        // on the missing entry.
        if (!r) break;
        answers[r->index] = r->reachable;
    }
    EXPECT_EQ(answers, (std::map<std::size_t, bool>{{0, false}, {1, true}}));
    // The list is done: the pool lets go of the channel.
    EXPECT_EQ(probes->recv_until(deadline).second, chan::RecvError::Disconnected);
    ::close(listener);
}

TEST(ApplyUiConfig, StartsEachListInItsSortAndNamesWhatItCannotTake) {
    DashboardView view;
    api::UiConfig ui;
    // The leading minus asks for descending order; the column name follows it. "pnl" below has
    // none and must leave descending false.
    ui.asset_sort = "-ret";
    ui.arena_sort = "pnl";
    ui.participant_sort = "volume";  // not a participants column
    const auto warnings = apply_ui_config(ui, view);
    EXPECT_EQ(view.markets.query.sort, static_cast<std::uint8_t>(AssetSort::Ret));
    EXPECT_TRUE(view.markets.query.descending);
    EXPECT_EQ(view.arenas.query.sort, static_cast<std::uint8_t>(ArenaSort::Pnl));
    EXPECT_FALSE(view.arenas.query.descending);
    // A refused sort leaves the list's query untouched, and the other two sorts still apply.
    EXPECT_FALSE(view.participants.query.active());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("ui.participant_sort: \"volume\""), std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[0].find("\"fills\""), std::string::npos) << warnings[0];
}

}  // namespace
}  // namespace zx::tui
