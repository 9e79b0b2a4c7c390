#pragma once
// Where the client looks for its files: configuration, data and home directories, upward search.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zx::api {

// Reads one environment variable; tests pass a table instead of the process environment.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

std::optional<std::string> process_env(const char* name);

std::filesystem::path config_dir(const EnvLookup& env);
std::filesystem::path data_dir(const EnvLookup& env);
std::optional<std::filesystem::path> home_dir(const EnvLookup& env);

// True when both paths name the same components ("a//b/" equals "a/b", "a/./b" equals "a/b").
bool same_components(const std::filesystem::path& a, const std::filesystem::path& b);

// Walks from `start` towards the root and returns the first `dir/name` that exists; the walk
// stops after searching `home`, so nothing above the home directory is found.
std::optional<std::filesystem::path> search_upward(
    const std::filesystem::path& start, std::string_view name,
    const std::optional<std::filesystem::path>& home);

// search_upward from the process's working directory; nothing when it cannot be determined.
std::optional<std::filesystem::path> search_upward_from_cwd(std::string_view name,
                                                            const EnvLookup& env);

}  // namespace zx::api
