/*
 * Checks how TOML text becomes a ClientConfig, and how failures to load a file are described. The
 * parsing tests pass text straight to parse_client_config. The loading test writes real files to a
 * temporary directory and gives load_client_config a lookup function in place of the process
 * environment.
 */
#include "client-api/config/client_config.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/client-api/config/temp_dir.hpp"

namespace zx::api {
namespace {

namespace fs = std::filesystem;

// The returned function owns the map, so it stays valid after the call. A name not in the map
// gives nullopt, which differs from a variable set to an empty string.
EnvLookup config_env_of(std::map<std::string, std::string> vars) {
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

TEST(ParseClientConfig, ReadsEveryKnownKeyAndIgnoresTheRest) {
    // Unknown entries sit at several levels, up to a whole [telemetry] table. unknown_port = 99999
    // would be out of range for a known port, so unknown keys are not range-checked either.
    const auto cfg = parse_client_config(R"(
future = "ignored"
[connection]
username = "alice"
auth_endpoint = "tcp://10.0.0.1:11001"
colour = 3
[connection.ports]
log_pub = 0
fill_pub = 65535
dashboard = 8080
unknown_port = 99999
[[connection.profiles]]
name = "Lab"
host = "lab.local"
auth = "lab.local:12000"
arena = "a"
extra = 1.5
[[connection.profiles]]
[storage]
runs_dir = "/runs"
[logging]
level = "debug"
[ui]
asset_sort = "-ret"
mouse = false
[record]
dir = "/var/zx/recordings"
[telemetry]
on = true
)");
    ASSERT_TRUE(cfg) << cfg.error().to_string();
    ASSERT_TRUE(cfg->connection);
    const auto& c = *cfg->connection;
    EXPECT_EQ(c.username, "alice");
    EXPECT_EQ(c.auth_endpoint, "tcp://10.0.0.1:11001");
    ASSERT_TRUE(c.ports);
    EXPECT_EQ(c.ports->log_pub, 0);
    EXPECT_EQ(c.ports->fill_pub, 65535);
    EXPECT_EQ(c.ports->dashboard, 8080);
    // The document sets auth_endpoint but not ports.auth, and the parser does not derive one from
    // the other.
    EXPECT_EQ(c.ports->auth, std::nullopt);
    ASSERT_EQ(c.profiles.size(), 2u);
    EXPECT_EQ(c.profiles[0].name, "Lab");
    EXPECT_EQ(c.profiles[0].host, "lab.local");
    EXPECT_EQ(c.profiles[0].auth, "lab.local:12000");
    EXPECT_EQ(c.profiles[0].arena, "a");
    // The second profile header has no keys. It still adds an entry, left at its defaults, so
    // positions match the document.
    EXPECT_EQ(c.profiles[1], ConnectionProfile{});
    EXPECT_EQ(cfg->storage, StorageConfig{"/runs"});
    EXPECT_EQ(cfg->logging, LoggingConfig{"debug"});
    EXPECT_EQ(cfg->ui, (UiConfig{"-ret", std::nullopt, std::nullopt, false}));
    EXPECT_EQ(cfg->record, RecordConfig{"/var/zx/recordings"});
}

TEST(ParseClientConfig, EmptyDocumentIsAllAbsent) {
    const auto cfg = parse_client_config("");
    ASSERT_TRUE(cfg);
    EXPECT_EQ(*cfg, ClientConfig{});
}

// One bad value fails the whole parse instead of being dropped. The error must carry the dotted
// path of the key, with an index for array entries, or the line number when the text itself is not
// valid TOML.
TEST(ParseClientConfig, RejectsWrongTypesRangesAndDuplicates) {
    struct Case {
        std::string toml;
        std::string mentions;  // part of the detail
    };
    const std::vector<Case> cases = {
        {"[[connection.profiles]]\nhost = 1", "connection.profiles[0].host"},
        {"[connection]\nusername = true", "connection.username"},
        {"[connection]\nauth_endpoint = 11001", "connection.auth_endpoint"},
        {"[connection.ports]\nlog_pub = 65536", "connection.ports.log_pub"},
        {"[connection.ports]\nfill_pub = -1", "connection.ports.fill_pub"},
        // Loose conversions would have read these as 80 and 1.
        {"[connection.ports]\nauth = 80.0", "connection.ports.auth"},
        {"[connection.ports]\narena = true", "connection.ports.arena"},
        {"[connection.ports]\ndashboard = \"80\"", "connection.ports.dashboard"},
        {"connection = 5", "connection"},
        {"[connection]\nports = [1, 2]", "connection.ports"},
        {"[connection]\nprofiles = \"a\"", "connection.profiles"},
        {"[connection]\nprofiles = [1]", "connection.profiles[0]"},
        {"[storage]\nruns_dir = 2", "storage.runs_dir"},
        {"[logging]\nlevel = 2024-01-01", "logging.level"},
        {"storage = []", "storage"},
        {"[ui]\nmouse = 1", "ui.mouse"},
        {"[ui]\nasset_sort = 3", "ui.asset_sort"},
        {"[record]\ndir = true", "record.dir"},
        {"[connection]\nusername = \"a\"\nusername = \"b\"", "line 3"},
        {"[connection]\n[connection]", "line 2"},
        {"[connection\nusername = 1", "line 1"},
    };
    for (const auto& c : cases) {
        const auto cfg = parse_client_config(c.toml);
        ASSERT_FALSE(cfg) << c.toml;
        EXPECT_NE(cfg.error().to_string().find(c.mentions), std::string::npos)
            << c.toml << " -> " << cfg.error().to_string();
    }
}

TEST(LoadClientConfig, DescribesFailuresByWhereTheFileCameFrom) {
    test_support::TempDir tmp;
    const auto bad = tmp.write("cfg/Config.toml", "[connection]\nusername = 7\n");
    const auto missing = tmp.path() / "none.toml";
    // The byte E9 followed by a quote is not valid UTF-8, which TOML requires. The loader reports
    // this as a failure to read, not to parse.
    const auto latin1 = tmp.write("latin1/Config.toml", "[connection]\nusername = \"Jos\xE9\"\n");
    const auto good = tmp.write("good/Config.toml", "[connection]\nusername = \"bob\"\n");

    struct Case {
        std::map<std::string, std::string> env;
        std::string description;
    };
    // A file found through the directory variable is described by the step that failed and its
    // path. A file named by ZENTRIVOX_CONFIG is described by the variable and its value, for bad
    // content and a missing file alike.
    const std::vector<Case> cases = {
        {{{"ZENTRIVOX_CONFIG_DIR", (tmp.path() / "cfg").string()}}, "parse " + bad.string()},
        {{{"ZENTRIVOX_CONFIG_DIR", (tmp.path() / "latin1").string()}}, "read " + latin1.string()},
        {{{"ZENTRIVOX_CONFIG", bad.string()}}, "ZENTRIVOX_CONFIG=" + bad.string()},
        {{{"ZENTRIVOX_CONFIG", missing.string()}}, "ZENTRIVOX_CONFIG=" + missing.string()},
        // The variable is read alone: a good file elsewhere does not stand in.
        {{{"ZENTRIVOX_CONFIG", missing.string()},
          {"ZENTRIVOX_CONFIG_DIR", (tmp.path() / "good").string()}},
         "ZENTRIVOX_CONFIG=" + missing.string()},
    };
    for (const auto& c : cases) {
        const auto r = load_client_config(config_env_of(c.env));
        ASSERT_FALSE(r) << c.description;
        EXPECT_EQ(r.error().message(), c.description);
        EXPECT_FALSE(r.error().causes().empty());
    }

    const auto ok = load_client_config(config_env_of({{"ZENTRIVOX_CONFIG", good.string()}}));
    // The second check is needed because a successful result can itself be empty.
    ASSERT_TRUE(ok && *ok);
    EXPECT_EQ((*ok)->connection->username, "bob");
}

}  // namespace
}  // namespace zx::api
