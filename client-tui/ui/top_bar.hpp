#pragma once
// The top bar: the tabs, the transient message and the status area, fitted to the width.
//
// The tabs always show whole. A message goes after them when it fits there (the status
// area then gets what is left); otherwise it is drawn from the left edge over the tabs, and
// a message longer than the whole row continues on the rows below, over the panels, so
// every message is read in full. The status area keeps whole items by priority (connection dot,
// user, quit, help, language, theme) and drops the rest, never cutting one.

#include <cstdint>
#include <optional>
#include <string>

#include "client-tui/data/dashboard_state.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

// A destroy waiting for its second key reads like a warning.
enum class MessageTone : std::uint8_t { Info, Error, Prompt };

struct TopBarModel {
    std::uint8_t lit_tab = 0;
    std::string user;
    bool connected = false;
    bool silent = false;  // connected, yet no book for longer than the feeds may be quiet
    std::optional<std::string> message;
    MessageTone tone = MessageTone::Info;
};

// Draws into the whole frame: row 0, and the rows below when a long message needs them.
void draw_top_bar(term::Buffer& buf, term::Rect frame, const TopBarModel& m);

}  // namespace zx::tui
