#pragma once
// The help overlay: every key from the key table, then a legend of the screens' signs, in one
// column where it fits, in two where it does not, and scrolled (with a "more" mark) where even
// two columns are too short.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "term/buffer.hpp"

namespace zx::tui {

struct HelpLayout {
    term::Rect popup;
    std::vector<std::vector<term::Line>> columns;  // what each column shows, top first
    bool more_below = false;                       // lines past the last one shown (↓ scrolls)
    bool more_above = false;                       // lines before the first one shown (↑ scrolls)
    std::size_t scroll = 0;                        // the scroll asked for, held to what can scroll
};

// `kill_note` goes under the "k" row; `scroll` is how many lines the reader scrolled down (it
// is held to what can scroll). The replay keys are listed only in a replay.
HelpLayout help_layout(term::Rect area, const std::optional<std::string>& kill_note,
                       std::size_t scroll, bool replay = false);

void draw_help(term::Buffer& buf, term::Rect area,
               const std::optional<std::string>& kill_note = std::nullopt, std::size_t scroll = 0,
               bool replay = false);

}  // namespace zx::tui
