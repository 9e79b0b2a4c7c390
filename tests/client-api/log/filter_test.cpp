/*
 * Filters are built from a directive list, as the environment would supply it, and asked whether a
 * level and target would be written. build_filter combines that list with fixed directives of its
 * own and reports unusable entries through a callback, while Filter::add is tested directly for
 * replacement. A target is governed by the most specific directive that covers it, and the cases
 * are arranged to show which one wins.
 */
#include "client-api/log/filter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace zx::log {
namespace {

constexpr std::string_view kArena = "zentrivox_tui::data::arena";
constexpr std::string_view kMarket = "zentrivox_tui::data::market";
constexpr std::string_view kObs = "zentrivox_client::obs_client";
constexpr std::string_view kRelay = "zentrivox_client::market";

TEST(LogFilter, ClientFilterFromTheEnvironment) {
    struct Case {
        std::string spec;
        Level level;
        std::string_view target;
        bool written;
    };
    // With an empty spec the fixed directives show through: info in general, debug for data::arena
    // and for obs_client with its child reader. With data=error, Warn for data::market is refused
    // and Error passes, but the sibling app falls back to info.
    const std::vector<Case> cases = {
        {"", Level::Info, "zentrivox_tui", true},
        {"", Level::Warn, kRelay, true},
        {"", Level::Debug, "zentrivox_tui", false},
        {"", Level::Debug, kArena, true},
        {"", Level::Trace, kArena, false},
        {"", Level::Debug, kObs, true},
        {"", Level::Debug, "zentrivox_client::obs_client::reader", true},
        {"", Level::Debug, kMarket, false},
        // A bare level from the environment is replaced by the fixed "info".
        {"debug", Level::Debug, "zentrivox_tui", false},
        {"error", Level::Warn, "zentrivox_tui", true},
        // More specific targets from the environment stay in force.
        {"zentrivox_tui::data::market=debug", Level::Debug, kMarket, true},
        {"zentrivox_tui::data::market=debug", Level::Debug, "zentrivox_tui::data", false},
        {"zentrivox_tui::data=error", Level::Warn, kMarket, false},
        {"zentrivox_tui::data=error", Level::Error, kMarket, true},
        {"zentrivox_tui::data=error", Level::Info, "zentrivox_tui::app", true},
        {"zentrivox_client=off", Level::Error, kRelay, false},
        {"zentrivox_client=off", Level::Debug, kObs, true},
        // ...but not where a fixed directive names the same target.
        {"zentrivox_tui::data::arena=warn", Level::Debug, kArena, true},
        {"zentrivox_tui::data::arena=warn", Level::Info, kArena, true},
        // Invalid directives are skipped, the others in the list still apply.
        {"bogus, zentrivox_tui::app=TRACE,", Level::Trace, "zentrivox_tui::app", true},
    };
    for (const auto& c : cases) {
        // Rejected entries are ignored here; the next test checks the reports. The last case also
        // needs the blank after the comma trimmed, TRACE read without regard to case and the
        // trailing comma tolerated.
        const Filter f = build_filter(c.spec, [](std::string_view, const Error&) {});
        EXPECT_EQ(f.enabled(c.level, c.target), c.written)
            << "spec `" << c.spec << "` level " << level_name(c.level) << " target " << c.target;
    }
}

TEST(LogFilter, ReportsEachInvalidDirective) {
    std::vector<std::pair<std::string, std::string>> reported;
    // Five of the six entries are malformed in different ways: an unknown level, no level, no
    // target, a blank in the target and a second equals sign.
    const Filter f = build_filter("loud,zentrivox_tui=,=info,a b=info,zentrivox_tui=warn,x=y=z",
                                  [&](std::string_view d, const Error& why) {
                                      reported.emplace_back(std::string(d), why.to_string());
                                  });
    std::vector<std::string> directives;
    for (const auto& [d, why] : reported) {
        directives.push_back(d);
        EXPECT_FALSE(why.empty()) << d;
    }
    EXPECT_EQ(directives,
              (std::vector<std::string>{"loud", "zentrivox_tui=", "=info", "a b=info", "x=y=z"}));
    // The one valid entry took effect among its bad neighbours: Info would pass under the default,
    // so its refusal comes from warn.
    EXPECT_FALSE(f.enabled(Level::Info, "zentrivox_tui"));
    EXPECT_TRUE(f.enabled(Level::Warn, "zentrivox_tui"));
}

TEST(LogFilter, LaterDirectiveReplacesSameTarget) {
    Filter f;
    f.add({"a", LevelFilter::Trace});
    f.add({"", LevelFilter::Error});
    f.add({"a", LevelFilter::Warn});
    // Three additions leave two entries: a goes from Trace to Warn without gaining a second entry,
    // and stays ahead of the empty target.
    EXPECT_EQ(f.directives(),
              (std::vector<Directive>{{"a", LevelFilter::Warn}, {"", LevelFilter::Error}}));
    // With no directive that covers a target nothing is written.
    Filter only_a;
    only_a.add({"a", LevelFilter::Trace});
    EXPECT_FALSE(only_a.enabled(Level::Error, "b"));
}

}  // namespace
}  // namespace zx::log
