#pragma once
// The per-frame draw: top bar, the current screen's panels, the help overlay.

#include "client-tui/app.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

void draw_frame(term::Buffer& buf, App& app);

// The help popup's rectangle for a terminal area (centred, at most 60 x 28).
term::Rect help_popup_area(term::Rect area);
void draw_help(term::Buffer& buf, term::Rect area);

}  // namespace zx::tui
