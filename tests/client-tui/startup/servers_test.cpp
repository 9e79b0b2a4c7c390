/*
 * Checks how a client configuration becomes the list of servers offered at startup, and how a text
 * filter picks one of its profiles. Small builders assemble the configuration in memory, and
 * tables of cases then compare whole results. The entries come from the profiles if there are any,
 * else from the connection's own endpoint as a single "Default" entry, else from the built-in
 * pair. Configured ports reach the entries in the first two cases but not the built-in ones.
 */
#include "client-tui/startup/servers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zx::tui {
namespace {

using api::ClientConfig;
using api::ConnectionConfig;
using api::ConnectionProfile;
using api::PortConfig;

// The connection table is created even when nothing goes into it, so with_connection({}) is a
// different input from a default ClientConfig.
ClientConfig with_connection(std::vector<ConnectionProfile> profiles,
                             std::optional<std::string> auth_endpoint = std::nullopt,
                             std::optional<PortConfig> ports = std::nullopt) {
    ClientConfig cfg;
    cfg.connection.emplace();
    cfg.connection->profiles = std::move(profiles);
    cfg.connection->auth_endpoint = std::move(auth_endpoint);
    cfg.connection->ports = ports;
    return cfg;
}

ConnectionProfile profile(std::optional<std::string> name, std::optional<std::string> host = {},
                          std::optional<std::string> auth = {}) {
    ConnectionProfile p;
    p.name = std::move(name);
    p.host = std::move(host);
    p.auth = std::move(auth);
    // No expected entry holds a 5, so a list that picked this up would fail the comparison.
    p.log_pub = std::string("5");  // per-profile ports are not used for the list
    return p;
}

// The auth port of 1 must not turn up in a list either: addresses built from a host end in 11001.
PortConfig some_ports() {
    PortConfig p;
    p.auth = 1;
    p.log_pub = 9001;
    p.fill_pub = 9002;
    return p;
}

const std::vector<ServerEntry> kBuiltIn = {
    {"Campus", "127.0.0.1", "127.0.0.1:11001", std::nullopt, std::nullopt},
    {"Singapore", std::string(kSingaporeHost), std::string(kSingaporeHost) + ":11001", std::nullopt,
     std::nullopt},
};

TEST(EndpointHost, DerivedFromTheEndpointText) {
    struct Case {
        std::string endpoint, host;
    };
    // Without brackets the text is cut at its last colon, so the bare 2001:db8::1 gives
    // "2001:db8:". Brackets come off only as a closed pair, and a zone such as %eth0 stays in the
    // host.
    const std::vector<Case> cases = {
        {"10.0.0.5:11001", "10.0.0.5"},
        {"tcp://exchange.example:11001", "exchange.example"},
        {"tcp://[2001:db8::1]:11001", "2001:db8::1"},
        {"[::1]:7", "::1"},
        {"[fe80::1%eth0]", "fe80::1%eth0"},
        {"exchange.example", "exchange.example"},
        {"tcp://plainhost", "plainhost"},
        {"2001:db8::1", "2001:db8:"},
        {"[unclosed:1", "[unclosed"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(endpoint_host(c.endpoint), c.host) << c.endpoint;
}

TEST(ServerList, BuiltFromConfiguration) {
    const PortConfig ports = some_ports();
    struct Case {
        std::string what;
        ClientConfig config;
        std::vector<ServerEntry> servers;
    };
    // An explicit auth address is kept as written and leaves the host alone: "x:1" still goes with
    // 127.0.0.1. Once profiles exist, the connection's endpoint "ignored:1" adds no entry.
    const std::vector<Case> cases = {
        {"no configuration", {}, kBuiltIn},
        {"empty connection table", with_connection({}), kBuiltIn},
        {"empty profile list, ports alone", with_connection({}, std::nullopt, ports), kBuiltIn},
        {"profiles in file order, defaults filled in",
         with_connection({profile(std::nullopt), profile("Lab", "lab.local"),
                          profile("Far", "far.example", "tcp://gw.example:12000")},
                         "ignored:1", ports),
         {{"Profile 1", "127.0.0.1", "127.0.0.1:11001", 9001, 9002},
          {"Lab", "lab.local", "lab.local:11001", 9001, 9002},
          {"Far", "far.example", "tcp://gw.example:12000", 9001, 9002}}},
        {"profiles without ports",
         with_connection({profile(std::nullopt, std::nullopt, "x:1")}),
         {{"Profile 1", "127.0.0.1", "x:1", std::nullopt, std::nullopt}}},
        {"default from an IPv6 endpoint",
         with_connection({}, "tcp://[2001:db8::7]:11001", ports),
         {{"Default", "2001:db8::7", "tcp://[2001:db8::7]:11001", 9001, 9002}}},
        {"default from an endpoint without a colon",
         with_connection({}, "gateway"),
         {{"Default", "gateway", "gateway", std::nullopt, std::nullopt}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(build_server_list(c.config), c.servers) << c.what;
    }
}

TEST(ProfileMatch, FirstNamedProfileContainingTheFilter) {
    const auto cfg = with_connection(
        {profile(std::nullopt), profile("Campus Lab"), profile("LAB two"), profile("Tokyo")});
    struct Case {
        std::string filter;
        std::optional<std::size_t> index;
    };
    // Case is ignored, and indexes count the unnamed profile at 0, so "lab" gives 1. "o" skips
    // "Campus Lab" and stops at "LAB two" before reaching "Tokyo". An empty filter selects
    // nothing, not the first profile.
    const std::vector<Case> cases = {
        {"lab", 1},
        {"LAB T", 2},
        {"tokyo", 3},
        {"o", 2},
        {"", std::nullopt},
        {"profile", std::nullopt},  // the unnamed profile's label is not its name
        {"berlin", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(match_profile(cfg, c.filter), c.index) << c.filter;

    // An endpoint that contains the filter is no profile, so there is no index to return.
    EXPECT_EQ(match_profile(with_connection({}, "lab:1"), "lab"), std::nullopt);
}

}  // namespace
}  // namespace zx::tui
