#pragma once
// Event log: the dashboard's messages, newest first, with time and level.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/view.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

struct EventLogModel {
    bool empty = true;              // nothing was ever logged
    std::vector<LogEntry> entries;  // newest first, at most a panel's worth
    // The Log screen's pager: entries oldest first, the line read highlighted while scrolled
    // back, how many lines below the last one shown, and which levels show.
    bool pager = false;
    std::vector<std::uint64_t> numbers;  // each entry's line number
    std::optional<std::size_t> cursor_row;
    std::size_t newer = 0;
    LogLevel min_level = LogLevel::Info;
};

EventLogModel event_log_model(const DashboardData& d, std::size_t room);
EventLogModel event_log_pager_model(const DashboardData& d, std::size_t room, const LogView& v);
void draw_event_log(term::Buffer& buf, term::Rect area, const EventLogModel& m);

// The numbers of the logged lines at `min` or above, oldest first (see LogView).
std::vector<std::uint64_t> log_lines_shown(const DashboardData& d, LogLevel min);
// The logged line with this number, if it is still kept.
const LogEntry* log_line(const DashboardData& d, std::uint64_t number);

// A logged line in full, wrapped, over the middle of the screen; Esc or Enter closes it.
void draw_log_popup(term::Buffer& buf, term::Rect screen, const LogEntry& e);

// "HH:MM:SS" in UTC from a count of 100-nanosecond intervals since 1601-01-01,
// "??:??:??" for instants before 1970.
std::string event_time_of_day(std::int64_t intervals_since_1601);
std::int64_t to_intervals_since_1601(std::chrono::system_clock::time_point t);

}  // namespace zx::tui
