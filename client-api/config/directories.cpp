/*
 * Resolves the client's directories from an injected environment lookup and searches upwards for a
 * file. Lookups run from the most specific variable to a fallback, and data_dir ends in
 * config_dir's answer. No directory is created or checked for existence here; only the upward
 * search touches the filesystem.
 */
#include "client-api/config/directories.hpp"

#include <cstdlib>
#include <system_error>
#include <vector>

namespace zx::api {

namespace fs = std::filesystem;

namespace {

// An empty value counts as unset, so the caller falls through to its next choice instead of
// building an empty path.
std::optional<std::string> non_empty(const EnvLookup& env, const char* name) {
    auto v = env(name);
    if (v && v->empty()) return std::nullopt;
    return v;
}

// Iterating a path yields an empty element after a trailing slash; dropping it and "." turns
// "a/./b/" into {a, b}. ".." is kept, so "a/../b" does not equal "b".
std::vector<std::string> components(const fs::path& p) {
    std::vector<std::string> out;
    for (const auto& part : p) {
        const auto& s = part.native();
        if (s.empty() || s == ".") continue;
        out.push_back(s);
    }
    return out;
}

}  // namespace

std::optional<std::string> process_env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

fs::path config_dir(const EnvLookup& env) {
    if (auto dir = non_empty(env, "ZENTRIVOX_CONFIG_DIR")) return fs::path(*dir);
    if (auto app = non_empty(env, "APPDATA")) return fs::path(*app) / "zentrivox";
    return fs::path(".zentrivox");
}

fs::path data_dir(const EnvLookup& env) {
    if (auto dir = non_empty(env, "ZENTRIVOX_DATA_DIR")) return fs::path(*dir);
    if (auto local = non_empty(env, "LOCALAPPDATA")) return fs::path(*local) / "zentrivox";
    return config_dir(env);
}

std::optional<fs::path> home_dir(const EnvLookup& env) {
    // An empty HOME means "no home", not "ask USERPROFILE".
    if (auto home = env("HOME")) {
        if (home->empty()) return std::nullopt;
        return fs::path(*home);
    }
    if (auto profile = non_empty(env, "USERPROFILE")) return fs::path(*profile);
    return std::nullopt;
}

bool same_components(const fs::path& a, const fs::path& b) {
    // The root directory has no name of its own; keep it apart from the relative "".
    if (a.has_root_directory() != b.has_root_directory()) return false;
    return components(a) == components(b);
}

std::optional<fs::path> search_upward(const fs::path& start, std::string_view name,
                                      const std::optional<fs::path>& home) {
    fs::path dir = start;
    while (true) {
        fs::path candidate = dir / name;
        std::error_code ec;
        // An error while testing reads as absent, and the walk goes on.
        if (fs::exists(candidate, ec)) return candidate;
        // Tested after the lookup, so home itself is searched: from /home/u/p with home /home/u,
        // both are tried and /home is not.
        if (home && same_components(dir, *home)) return std::nullopt;
        if (!dir.has_relative_path()) return std::nullopt;
        fs::path parent = dir.parent_path();
        // A relative start such as "a" has an empty parent and ends here.
        if (parent == dir || parent.empty()) return std::nullopt;
        dir = parent;
    }
}

std::optional<fs::path> search_upward_from_cwd(std::string_view name, const EnvLookup& env) {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) return std::nullopt;
    return search_upward(cwd, name, home_dir(env));
}

}  // namespace zx::api
