#pragma once
// Feed health: one line with each offered feed's link state, messages per second and the age
// of its last message; a connected feed that has gone quiet says so, in the warning colour.

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "client-api/record/recorder.hpp"
#include "client-tui/data/feed_health.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

struct FeedHealthItem {
    std::string_view name;
    FeedState state = FeedState::Down;
    double per_second = 0;
    std::optional<std::chrono::steady_clock::duration> since_last;
    bool silent = false;  // connected, yet nothing for longer than the limit
    bool idle = false;    // not needed yet: no trading connection was asked for
    bool offered = true;  // the runtime has the service; the line lists only those
};

struct FeedHealthModel {
    std::array<FeedHealthItem, kFeedCount> items;
    // "REC", with what it lost: records dropped, or why the file stopped growing.
    std::optional<std::string> recording;
    bool recording_trouble = false;
};

// Read once per frame from the feeds' counters.
FeedHealthModel feed_health_model(const FeedHealth& h, std::chrono::steady_clock::time_point now,
                                  const api::rec::Recorder* recorder = nullptr);
void draw_feed_health(term::Buffer& buf, term::Rect area, const FeedHealthModel& m);

}  // namespace zx::tui
