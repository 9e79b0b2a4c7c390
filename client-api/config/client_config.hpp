#pragma once
// The parsed Config.toml and the rules for finding and reading it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client-api/config/directories.hpp"
#include "common/error.hpp"

namespace zx::api {

struct PortConfig {
    std::optional<std::uint16_t> auth;
    std::optional<std::uint16_t> arena;
    std::optional<std::uint16_t> arena_pub;
    std::optional<std::uint16_t> arena_router;
    std::optional<std::uint16_t> log_pub;
    std::optional<std::uint16_t> fill_pub;
    std::optional<std::uint16_t> dashboard;

    bool operator==(const PortConfig&) const = default;
};

struct ConnectionProfile {
    std::optional<std::string> name;
    std::optional<std::string> host;
    std::optional<std::string> auth;
    std::optional<std::string> arena;
    std::optional<std::string> arena_pub;
    std::optional<std::string> arena_router;
    std::optional<std::string> log_pub;
    std::optional<std::string> fill_pub;

    bool operator==(const ConnectionProfile&) const = default;
};

struct ConnectionConfig {
    std::optional<std::string> username;
    std::optional<std::string> auth_endpoint;
    std::vector<ConnectionProfile> profiles;
    std::optional<PortConfig> ports;

    bool operator==(const ConnectionConfig&) const = default;
};

struct StorageConfig {
    std::optional<std::string> runs_dir;

    bool operator==(const StorageConfig&) const = default;
};

struct LoggingConfig {
    std::optional<std::string> level;

    bool operator==(const LoggingConfig&) const = default;
};

// How the dashboard starts: each list's sort ("ret", "-ret" for descending) and whether the
// mouse is reported (off leaves the terminal's own text selection).
struct UiConfig {
    std::optional<std::string> asset_sort;
    std::optional<std::string> arena_sort;
    std::optional<std::string> participant_sort;
    std::optional<bool> mouse;

    bool operator==(const UiConfig&) const = default;
};

// Recording every session: a dated file per run in `dir`.
struct RecordConfig {
    std::optional<std::string> dir;
    bool operator==(const RecordConfig&) const = default;
};

struct ClientConfig {
    std::optional<ConnectionConfig> connection;
    std::optional<StorageConfig> storage;
    std::optional<LoggingConfig> logging;
    std::optional<UiConfig> ui;
    std::optional<RecordConfig> record;

    bool operator==(const ClientConfig&) const = default;
};

// TOML text to a ClientConfig with exact types; the error names the offending key or position.
Result<ClientConfig> parse_client_config(std::string_view text);

// Which Config.toml to read: ZENTRIVOX_CONFIG alone when set, else the configuration
// directory's, else the nearest one upwards from the working directory.
struct ConfigLocation {
    std::filesystem::path path;
    bool from_variable = false;
};
std::optional<ConfigLocation> locate_client_config(const EnvLookup& env);

// Reads and parses the located file. No file is a value (nullopt), not an error. An error's
// message is the one-line description ("read {path}", "parse {path}", "ZENTRIVOX_CONFIG={path}");
// its causes hold the detail.
Result<std::optional<ClientConfig>> load_client_config(const EnvLookup& env);

}  // namespace zx::api
