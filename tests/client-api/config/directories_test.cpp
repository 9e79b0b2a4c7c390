/*
 * Checks how the config, data and home directories follow from environment variables, and how a
 * file is searched for from a starting directory upward. The directory rules read variables
 * through a function built from a map, so the real environment plays no part. The search tests
 * build a small tree in a temporary directory.
 */
#include "client-api/config/directories.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/client-api/config/temp_dir.hpp"

namespace zx::api {
namespace {

namespace fs = std::filesystem;
using Env = std::map<std::string, std::string>;

// A missing name gives nullopt and an empty value an empty string, a difference the home directory
// rule depends on.
EnvLookup directories_env_of(Env vars) {
    return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
        auto it = vars.find(name);
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// The config directory is ZENTRIVOX_CONFIG_DIR, else zentrivox under APPDATA, else the relative
// .zentrivox. The data directory is ZENTRIVOX_DATA_DIR, else zentrivox under LOCALAPPDATA, else
// the config directory. An empty variable counts as unset.
TEST(Directories, ConfigAndDataDirectoryRules) {
    struct Case {
        Env env;
        fs::path config;
        fs::path data;
    };
    // In the last row both data variables are empty, so data falls back to config, and the
    // relative path is returned as given.
    const std::vector<Case> cases = {
        {{}, ".zentrivox", ".zentrivox"},
        {{{"ZENTRIVOX_CONFIG_DIR", ""}, {"APPDATA", ""}}, ".zentrivox", ".zentrivox"},
        {{{"APPDATA", "/roam"}}, "/roam/zentrivox", "/roam/zentrivox"},
        {{{"ZENTRIVOX_CONFIG_DIR", "/cfg"}, {"APPDATA", "/roam"}}, "/cfg", "/cfg"},
        {{{"LOCALAPPDATA", "/local"}, {"APPDATA", "/roam"}}, "/roam/zentrivox", "/local/zentrivox"},
        {{{"ZENTRIVOX_DATA_DIR", "/data"}, {"LOCALAPPDATA", "/local"}}, ".zentrivox", "/data"},
        {{{"ZENTRIVOX_DATA_DIR", ""}, {"LOCALAPPDATA", ""}, {"ZENTRIVOX_CONFIG_DIR", "rel"}},
         "rel",
         "rel"},
    };
    for (const auto& c : cases) {
        const auto env = directories_env_of(c.env);
        EXPECT_EQ(config_dir(env), c.config) << ::testing::PrintToString(c.env);
        EXPECT_EQ(data_dir(env), c.data) << ::testing::PrintToString(c.env);
    }
}

// USERPROFILE is a fallback for an absent HOME. Unlike the config and data rules, an empty value
// ends the lookup.
TEST(Directories, HomeDirectoryRules) {
    struct Case {
        Env env;
        std::optional<fs::path> home;
    };
    const std::vector<Case> cases = {
        {{}, std::nullopt},
        {{{"HOME", "/home/a"}, {"USERPROFILE", "/users/a"}}, "/home/a"},
        // An empty HOME means no home at all; USERPROFILE is not asked.
        {{{"HOME", ""}, {"USERPROFILE", "/users/a"}}, std::nullopt},
        {{{"USERPROFILE", "/users/a"}}, "/users/a"},
        {{{"USERPROFILE", ""}}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(home_dir(directories_env_of(c.env)), c.home) << ::testing::PrintToString(c.env);
    }
}

// Paths are compared by their text, component by component. Extra slashes and a single dot make no
// difference, but .. is not resolved; with a symbolic link, /home/u/.. and /home could be
// different places.
TEST(Directories, SameComponents) {
    struct Case {
        fs::path a, b;
        bool same;
    };
    const std::vector<Case> cases = {
        {"/home/u", "/home/u", true},
        {"/home/u/", "/home/u", true},
        {"/home//u", "/home/u", true},
        {"/home/./u", "/home/u", true},
        {"/home/u", "/home/v", false},
        {"/home/u/..", "/home", false},
        {"/", "/", true},
        {"home/u", "/home/u", false},
        {"/home/u", "/home/u/x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_components(c.a, c.b), c.same) << c.a << " vs " << c.b;
    }
}

// Entries are created from the outermost directory inward, so each new one is nearer to the start
// and has to win. Another order would break the earlier expectations.
TEST(SearchUpward, StopsAfterTheHomeDirectory) {
    test_support::TempDir tmp;
    const fs::path home = tmp.mkdir("home/u");
    const fs::path deep = tmp.mkdir("home/u/a/b");
    const auto& root = tmp.path();

    // Nothing anywhere up to the home directory, and the one above it is out of reach.
    tmp.write("home/Config.toml", "");
    EXPECT_EQ(search_upward(deep, "Config.toml", home), std::nullopt);
    // Without a home directory the walk goes on to the top.
    EXPECT_EQ(search_upward(deep, "Config.toml", std::nullopt), root / "home" / "Config.toml");
    // A home given with a trailing slash is still recognised.
    EXPECT_EQ(search_upward(deep, "Config.toml", fs::path(home.string() + "/")), std::nullopt);

    // The home directory itself is searched.
    tmp.write("home/u/Config.toml", "");
    EXPECT_EQ(search_upward(deep, "Config.toml", home), home / "Config.toml");
    // The nearest one wins, and any kind of entry counts.
    tmp.mkdir("home/u/a/Config.toml");
    EXPECT_EQ(search_upward(deep, "Config.toml", home), home / "a" / "Config.toml");
    tmp.write("home/u/a/b/Config.toml", "");
    EXPECT_EQ(search_upward(deep, "Config.toml", home), deep / "Config.toml");
}

// The home directory stops the walk just when the walk passes through it. Here it lies below the
// start, so the search goes on from work to its parent and finds the file there.
TEST(SearchUpward, HomeBelowTheStartIsNeverReached) {
    test_support::TempDir tmp;
    const fs::path start = tmp.mkdir("work");
    tmp.write("Config.toml", "");
    EXPECT_EQ(search_upward(start, "Config.toml", tmp.path() / "work" / "elsewhere"),
              tmp.path() / "Config.toml");
}

}  // namespace
}  // namespace zx::api
