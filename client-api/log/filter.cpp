/*
 * Turns a comma-separated text into a list of directives and decides from it which events pass.
 * `build_filter` trims each piece, has `parse_directive` read it and hands the good ones to
 * `Filter::add`, which keeps one directive per target. `enabled` then searches that list for every
 * question, so the order of the directives does not affect its answer.
 */
#include "client-api/log/filter.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace zx::log {

namespace {

std::string_view trim_ascii(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

bool valid_target(std::string_view t) {
    return std::all_of(t.begin(), t.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == ':' || c == '-' || c == '.';
    });
}

}  // namespace

Result<Directive> parse_directive(std::string_view text) {
    // The first '=' splits the text, so in "a=b=info" the level is "b=info" and is refused. Spaces
    // around '=' are not trimmed: "net = debug" fails because the target holds a space.
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
        if (auto level = parse_level_filter(text)) return Directive{"", *level};
        return fail(
            fmt::format("`{}` is not a level (error, warn, info, debug, trace, off)", text));
    }
    const std::string_view target = text.substr(0, eq);
    const std::string_view level_text = text.substr(eq + 1);
    if (target.empty()) return fail("missing target before `=`");
    if (!valid_target(target)) return fail(fmt::format("invalid target `{}`", target));
    auto level = parse_level_filter(level_text);
    if (!level) {
        return fail(
            fmt::format("`{}` is not a level (error, warn, info, debug, trace, off)", level_text));
    }
    return Directive{std::string(target), *level};
}

void Filter::add(Directive directive) {
    for (auto& d : directives_) {
        if (d.target == directive.target) {
            d.level = directive.level;
            return;
        }
    }
    directives_.push_back(std::move(directive));
}

bool Filter::enabled(Level level, std::string_view target) const {
    const Directive* best = nullptr;
    for (const auto& d : directives_) {
        // A plain text prefix, not a module boundary: "net" also covers "network". The empty
        // target matches everything and, being shortest, serves as the fallback.
        if (!target.starts_with(d.target)) continue;
        // No ties arise: two prefixes of equal length would be the same target, which `add` keeps
        // only once.
        if (best == nullptr || d.target.size() > best->target.size()) best = &d;
    }
    return best != nullptr && passes(level, best->level);
}

Filter build_filter(std::string_view spec,
                    const std::function<void(std::string_view, const Error&)>& on_invalid) {
    Filter filter;
    while (!spec.empty()) {
        const std::size_t comma = spec.find(',');
        const std::string_view part = trim_ascii(spec.substr(0, comma));
        spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
        // Stray commas, as in "info,,net=warn", are not reported as invalid.
        if (part.empty()) continue;
        if (auto d = parse_directive(part)) {
            filter.add(std::move(*d));
        } else {
            on_invalid(part, d.error());
        }
    }
    // Added last, so these replace what `spec` said for the same targets: "trace,net=warn" ends
    // with Info as the general level, while "net" stays at Warn.
    filter.add({"", LevelFilter::Info});
    filter.add({"zentrivox_tui::data::arena", LevelFilter::Debug});
    filter.add({"zentrivox_client::obs_client", LevelFilter::Debug});
    return filter;
}

}  // namespace zx::log
