#pragma once
// Event log: the dashboard's messages, newest first, with time and level.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "client-tui/data/dashboard_state.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

struct EventLogModel {
    bool empty = true;              // nothing was ever logged
    std::vector<LogEntry> entries;  // newest first, at most a panel's worth
};

EventLogModel event_log_model(const DashboardData& d, std::size_t room);
void draw_event_log(term::Buffer& buf, term::Rect area, const EventLogModel& m);

// "HH:MM:SS" in UTC from a count of 100-nanosecond intervals since 1601-01-01,
// "??:??:??" for instants before 1970.
std::string event_time_of_day(std::int64_t intervals_since_1601);
std::int64_t to_intervals_since_1601(std::chrono::system_clock::time_point t);

}  // namespace zx::tui
