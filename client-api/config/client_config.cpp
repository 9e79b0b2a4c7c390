/*
 * Finds the client's Config.toml, reads it and turns its TOML text into a ClientConfig whose
 * absent keys and sections stay empty. load_client_config drives the work: it locates a path,
 * reads the bytes as UTF-8, hands the text to parse_client_config and puts the path in front of
 * any failure. The parser looks up the known sections one after another and passes their tables to
 * Reader, which checks each value's type. The first bad value ends the parse, so no partly filled
 * config is returned. Keys that are not looked up are ignored, so a misspelled key acts like a
 * missing one.
 */
#include "client-api/config/client_config.hpp"

#include <limits>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "client-api/config/dotenv.hpp"
#include "client-api/config/settings_file.hpp"

namespace zx::api {

namespace fs = std::filesystem;

namespace {

// toml++ converts loosely (3.0 reads as 3, true as 1), so every value is checked by its node type.
class Reader {
  public:
    // An absent key is a success holding nullopt, while a key of the wrong type is an error.
    // `where` is the dotted prefix for messages and must end in its own dot, since it is joined
    // directly to the key.
    Result<std::optional<std::string>> string(const toml::table& t, std::string_view key,
                                              const std::string& where) const {
        const toml::node* n = t.get(key);
        if (n == nullptr) return std::nullopt;
        if (!n->is_string()) return type_error(where, key, "a string", *n);
        // Copies the text out of the node, so the result does not depend on the parsed tree
        // staying alive.
        return std::optional<std::string>(n->as_string()->get());
    }

    Result<std::optional<bool>> boolean(const toml::table& t, std::string_view key,
                                        const std::string& where) const {
        const toml::node* n = t.get(key);
        if (n == nullptr) return std::nullopt;
        if (!n->is_boolean()) return type_error(where, key, "a boolean", *n);
        return std::optional<bool>(n->as_boolean()->get());
    }

    // Accepts integer nodes within 0..65535, both ends included; 8080.0 is refused as a float.
    Result<std::optional<std::uint16_t>> port(const toml::table& t, std::string_view key,
                                              const std::string& where) const {
        const toml::node* n = t.get(key);
        if (n == nullptr) return std::nullopt;
        if (!n->is_integer()) return type_error(where, key, "an integer", *n);
        const std::int64_t v = n->as_integer()->get();
        // The range is tested on the 64-bit value, before narrowing. Without this, 70000 would
        // wrap to 4464 and pass as a port.
        if (v < 0 || v > std::numeric_limits<std::uint16_t>::max()) {
            return fail(fmt::format("{}{}: {} is not a port (0..65535)", where, key, v));
        }
        return std::optional<std::uint16_t>(static_cast<std::uint16_t>(v));
    }

    // Absence is a success holding a null pointer, so callers test the pointer after the result.
    // The pointer refers into the parsed tree and is valid only while the root table lives.
    Result<const toml::table*> table(const toml::table& t, std::string_view key,
                                     const std::string& where) const {
        const toml::node* n = t.get(key);
        if (n == nullptr) return nullptr;
        if (!n->is_table()) return type_error(where, key, "a table", *n);
        return n->as_table();
    }

  private:
    static std::unexpected<Error> type_error(const std::string& where, std::string_view key,
                                             std::string_view expected, const toml::node& n) {
        return fail(
            fmt::format("{}{}: expected {}, found {}", where, key, expected, type_name(n.type())));
    }
    static std::string_view type_name(toml::node_type t) {
        switch (t) {
            case toml::node_type::table:
                return "a table";
            case toml::node_type::array:
                return "an array";
            case toml::node_type::string:
                return "a string";
            case toml::node_type::integer:
                return "an integer";
            case toml::node_type::floating_point:
                return "a float";
            case toml::node_type::boolean:
                return "a boolean";
            case toml::node_type::date:
                return "a date";
            case toml::node_type::time:
                return "a time";
            case toml::node_type::date_time:
                return "a date-time";
            default:
                return "nothing";
        }
    }
};

// Evaluates `expr` once, then either returns its error from the enclosing function or moves its
// value into `target`. It can therefore be used only in functions returning a Result, and `target`
// must be declared beforehand. The do/while wrapper makes it a single statement.
#define ZX_TRY_ASSIGN(target, expr)                      \
    do {                                                 \
        auto zx_r = (expr);                              \
        if (!zx_r) return std::unexpected(zx_r.error()); \
        target = std::move(*zx_r);                       \
    } while (false)

Result<PortConfig> read_ports(const Reader& r, const toml::table& t) {
    const std::string w = "connection.ports.";
    PortConfig p;
    ZX_TRY_ASSIGN(p.auth, r.port(t, "auth", w));
    ZX_TRY_ASSIGN(p.arena, r.port(t, "arena", w));
    ZX_TRY_ASSIGN(p.arena_pub, r.port(t, "arena_pub", w));
    ZX_TRY_ASSIGN(p.arena_router, r.port(t, "arena_router", w));
    ZX_TRY_ASSIGN(p.log_pub, r.port(t, "log_pub", w));
    ZX_TRY_ASSIGN(p.fill_pub, r.port(t, "fill_pub", w));
    ZX_TRY_ASSIGN(p.dashboard, r.port(t, "dashboard", w));
    return p;
}

// `index` counts from zero and serves only the messages: a numeric host in the second profile
// gives "connection.profiles[1].host: expected a string, found an integer".
Result<ConnectionProfile> read_profile(const Reader& r, const toml::table& t, std::size_t index) {
    const std::string w = fmt::format("connection.profiles[{}].", index);
    ConnectionProfile p;
    ZX_TRY_ASSIGN(p.name, r.string(t, "name", w));
    ZX_TRY_ASSIGN(p.host, r.string(t, "host", w));
    ZX_TRY_ASSIGN(p.auth, r.string(t, "auth", w));
    ZX_TRY_ASSIGN(p.arena, r.string(t, "arena", w));
    ZX_TRY_ASSIGN(p.arena_pub, r.string(t, "arena_pub", w));
    ZX_TRY_ASSIGN(p.arena_router, r.string(t, "arena_router", w));
    ZX_TRY_ASSIGN(p.log_pub, r.string(t, "log_pub", w));
    ZX_TRY_ASSIGN(p.fill_pub, r.string(t, "fill_pub", w));
    return p;
}

Result<ConnectionConfig> read_connection(const Reader& r, const toml::table& t) {
    const std::string w = "connection.";
    ConnectionConfig c;
    ZX_TRY_ASSIGN(c.username, r.string(t, "username", w));
    ZX_TRY_ASSIGN(c.auth_endpoint, r.string(t, "auth_endpoint", w));
    // A missing list and an empty one both leave `profiles` empty. Profiles keep their file order,
    // and duplicate names are not checked here.
    if (const toml::node* n = t.get("profiles")) {
        const toml::array* list = n->as_array();
        if (list == nullptr) return fail("connection.profiles: expected an array of tables");
        for (std::size_t i = 0; i < list->size(); ++i) {
            const toml::table* pt = (*list)[i].as_table();
            if (pt == nullptr) {
                return fail(fmt::format("connection.profiles[{}]: expected a table", i));
            }
            ConnectionProfile p;
            ZX_TRY_ASSIGN(p, read_profile(r, *pt, i));
            c.profiles.push_back(std::move(p));
        }
    }
    const toml::table* ports = nullptr;
    ZX_TRY_ASSIGN(ports, r.table(t, "ports", w));
    // An empty ports table still yields an engaged PortConfig with no ports set, which compares
    // unequal to a config without the table.
    if (ports != nullptr) {
        PortConfig p;
        ZX_TRY_ASSIGN(p, read_ports(r, *ports));
        c.ports = p;
    }
    return c;
}

// Rejects text that is not UTF-8 before it reaches the parser, so this failure is reported as a
// read error rather than a parse error.
Result<std::string> read_file(const fs::path& path) {
    auto bytes = read_settings_file(path);
    if (!bytes) return bytes;
    if (!is_valid_utf8(*bytes)) return fail("stream did not contain valid UTF-8");
    return bytes;
}

}  // namespace

// Checks structure and types, not meaning: a log level or sort key may be any string here.
Result<ClientConfig> parse_client_config(std::string_view text) {
    toml::table root;
    try {
        // Syntax errors arrive as exceptions and are turned into a Result here, with the position
        // where the offending text begins.
        root = toml::parse(text);
    } catch (const toml::parse_error& e) {
        const auto& at = e.source().begin;
        return fail(fmt::format("line {}, column {}: {}", at.line, at.column, e.description()));
    }
    const Reader r;
    ClientConfig cfg;
    // Reused for each section. Every lookup overwrites it, with null when the section is absent,
    // so a table from an earlier section is not read again. It points into `root`, which outlives
    // all uses.
    const toml::table* section = nullptr;
    ZX_TRY_ASSIGN(section, r.table(root, "connection", ""));
    if (section != nullptr) {
        ConnectionConfig c;
        ZX_TRY_ASSIGN(c, read_connection(r, *section));
        cfg.connection = std::move(c);
    }
    ZX_TRY_ASSIGN(section, r.table(root, "storage", ""));
    if (section != nullptr) {
        StorageConfig s;
        ZX_TRY_ASSIGN(s.runs_dir, r.string(*section, "runs_dir", "storage."));
        cfg.storage = std::move(s);
    }
    ZX_TRY_ASSIGN(section, r.table(root, "logging", ""));
    if (section != nullptr) {
        LoggingConfig l;
        ZX_TRY_ASSIGN(l.level, r.string(*section, "level", "logging."));
        cfg.logging = std::move(l);
    }
    ZX_TRY_ASSIGN(section, r.table(root, "ui", ""));
    if (section != nullptr) {
        UiConfig u;
        ZX_TRY_ASSIGN(u.asset_sort, r.string(*section, "asset_sort", "ui."));
        ZX_TRY_ASSIGN(u.arena_sort, r.string(*section, "arena_sort", "ui."));
        ZX_TRY_ASSIGN(u.participant_sort, r.string(*section, "participant_sort", "ui."));
        ZX_TRY_ASSIGN(u.mouse, r.boolean(*section, "mouse", "ui."));
        cfg.ui = std::move(u);
    }
    ZX_TRY_ASSIGN(section, r.table(root, "record", ""));
    if (section != nullptr) {
        RecordConfig rc;
        ZX_TRY_ASSIGN(rc.dir, r.string(*section, "dir", "record."));
        cfg.record = std::move(rc);
    }
    return cfg;
}

std::optional<ConfigLocation> locate_client_config(const EnvLookup& env) {
    // The named path is returned without checking that it exists. A wrong path then fails on
    // reading instead of quietly falling back to another file. A value that is not valid UTF-8 is
    // treated as if the variable were unset.
    if (auto explicit_path = env("ZENTRIVOX_CONFIG");
        explicit_path && is_valid_utf8(*explicit_path)) {
        return ConfigLocation{fs::path(*explicit_path), true};
    }
    fs::path in_config_dir = config_dir(env) / "Config.toml";
    std::error_code ec;
    // The error_code overload does not throw on a filesystem error; it reports false, and the
    // search moves on to the working directory.
    if (fs::exists(in_config_dir, ec)) return ConfigLocation{std::move(in_config_dir), false};
    if (auto found = search_upward_from_cwd("Config.toml", env)) {
        return ConfigLocation{std::move(*found), false};
    }
    return std::nullopt;
}

Result<std::optional<ClientConfig>> load_client_config(const EnvLookup& env) {
    const auto where = locate_client_config(env);
    // Success with an empty inner optional, so callers must check both the Result and the
    // optional.
    if (!where) return std::optional<ClientConfig>{};
    const std::string shown = where->path.string();
    // Adds the line naming the file on top of the detailed error. For a path taken from the
    // variable, `what` is dropped, so read and parse failures share the same top line and differ
    // only in their detail.
    auto describe = [&](const Error& detail, std::string_view what) {
        std::string line = where->from_variable ? fmt::format("ZENTRIVOX_CONFIG={}", shown)
                                                : fmt::format("{} {}", what, shown);
        return std::unexpected(detail.context(std::move(line)));
    };
    auto text = read_file(where->path);
    if (!text) return describe(text.error(), "read");
    auto cfg = parse_client_config(*text);
    if (!cfg) return describe(cfg.error(), "parse");
    return std::optional<ClientConfig>(std::move(*cfg));
}

#undef ZX_TRY_ASSIGN

}  // namespace zx::api
