#pragma once
// The command line's replay: the dashboard on a recording, or one screen of it printed as text.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client-tui/app.hpp"
#include "client-tui/data/replay.hpp"
#include "client-tui/screens.hpp"
#include "common/error.hpp"

namespace zx::tui {

// "hh:mm:ss" (UTC: the first such moment from the recording's start) or "+90s", "+2m", "+1h"
// from the start.
Result<std::uint64_t> parse_replay_at(std::string_view text, std::uint64_t start_ns);

struct ScreenSize {
    std::uint16_t cols = 120;
    std::uint16_t rows = 40;
};
// "120x40".
Result<ScreenSize> parse_screen_size(std::string_view text);

// The application on the recording: the dashboard, no login, no server.
App replay_app(std::shared_ptr<const Recording> rec);

// `screen` of the recording as it was at `at_ns`, one string per row, trailing blanks kept.
std::vector<std::string> screen_at(std::shared_ptr<const Recording> rec, std::uint64_t at_ns,
                                   Screen screen, ScreenSize size);

}  // namespace zx::tui
