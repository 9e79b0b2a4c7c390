#pragma once
// Directive filter: which (level, target) events are written.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "client-api/log/level.hpp"
#include "common/error.hpp"

namespace zx::log {

// "level" (target empty: every target) or "target=level".
struct Directive {
    std::string target;
    LevelFilter level = LevelFilter::Off;

    bool operator==(const Directive&) const = default;
};

Result<Directive> parse_directive(std::string_view text);

class Filter {
  public:
    // Replaces an earlier directive for the same target.
    void add(Directive directive);
    // Decided by the directive with the longest target that prefixes `target`; with no
    // such directive nothing passes.
    bool enabled(Level level, std::string_view target) const;
    const std::vector<Directive>& directives() const { return directives_; }

  private:
    std::vector<Directive> directives_;
};

// The client's filter: the comma-separated directives of `spec` (each invalid one handed to
// `on_invalid` and skipped), then "info", "zentrivox_tui::data::arena=debug" and
// "zentrivox_client::obs_client=debug".
Filter build_filter(
    std::string_view spec,
    const std::function<void(std::string_view directive, const Error& why)>& on_invalid);

}  // namespace zx::log
