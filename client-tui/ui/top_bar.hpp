#pragma once
// The top bar: the tabs, the transient message and the status area, fitted to the width.
//
// The tabs always show whole. A message goes after them when it fits there (the status
// area then gets what is left); otherwise it is drawn from the left edge over the tabs, and
// a message longer than the whole row continues on the rows below. Those rows belong to the
// top bar (top_bar_height), so the panels move down rather than lose a border or a title,
// and every message is read in full. The status area keeps whole items by priority
// (connection dot, user, quit, help, language, theme) and drops the rest, never cutting one.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client-tui/data/dashboard_state.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

// A destroy waiting for its second key reads like a warning; so does a kill switch running.
enum class MessageTone : std::uint8_t { Info, Error, Prompt, Progress };

struct TopBarModel {
    std::uint8_t lit_tab = 0;
    std::string user;
    bool connected = false;
    bool silent = false;  // connected, yet no book for longer than the feeds may be quiet
    std::optional<std::string> message;
    MessageTone tone = MessageTone::Info;
    std::uint64_t status_seq = 0;  // the dashboard's status message in `message`, 0 for none
};

// The rows the bar needs at `width`: 1, or as many as its message wraps into, at most
// `max_rows`.
std::uint16_t top_bar_height(const TopBarModel& m, std::uint16_t width, std::uint16_t max_rows);

// Draws into `bar`, which top_bar_height sized.
void draw_top_bar(term::Buffer& buf, term::Rect bar, const TopBarModel& m);

// The columns of tabs 1 to 4 (first, one past the last) on a bar `width` wide; none while a
// long message covers them.
std::vector<std::pair<std::uint16_t, std::uint16_t>> tab_columns(const TopBarModel& m,
                                                                 std::uint16_t width);

}  // namespace zx::tui
