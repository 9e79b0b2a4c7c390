#pragma once
// The bordered panel every dashboard widget draws in, and small span helpers.

#include <string>

#include "client-tui/ui/theme.hpp"
#include "term/text.hpp"
#include "term/widgets/block.hpp"
#include "term/widgets/table.hpp"

#include <initializer_list>

namespace zx::tui {

// Rounded borders in fg on bg, the title in accent bold.
term::Block panel_block(std::string title);
// A panel with a title coloured other than accent (e.g. the chart without an asset).
term::Block panel_block(std::string title, term::Style title_style);

// A table header of fixed (untranslated) column titles in one style.
term::Row header_row(std::initializer_list<const char*> titles, term::Style style);

inline term::Style fg_style(term::Color c) {
    return term::Style{}.with_fg(c);
}
inline term::Style bold_style(term::Color c) {
    return term::Style{}.with_fg(c).with_mod(term::mod::bold);
}

}  // namespace zx::tui
