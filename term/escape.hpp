#pragma once
// The escape sequences this toolkit writes, in one place.

#include <string_view>

namespace term::esc {

// Control Sequence Introducer: the prefix of cursor moves ("ESC[row;colH") and SGR ("ESC[...m").
inline constexpr std::string_view csi = "\x1b[";

inline constexpr std::string_view enter_alt_screen = "\x1b[?1049h";
inline constexpr std::string_view leave_alt_screen = "\x1b[?1049l";
inline constexpr std::string_view hide_cursor = "\x1b[?25l";
inline constexpr std::string_view show_cursor = "\x1b[?25h";
inline constexpr std::string_view clear_screen = "\x1b[2J";
inline constexpr std::string_view cursor_home = "\x1b[H";
inline constexpr std::string_view sgr_reset = "\x1b[0m";
inline constexpr std::string_view sync_begin = "\x1b[?2026h";
inline constexpr std::string_view sync_end = "\x1b[?2026l";
inline constexpr std::string_view enable_focus = "\x1b[?1004h";
inline constexpr std::string_view disable_focus = "\x1b[?1004l";
inline constexpr std::string_view enable_paste = "\x1b[?2004h";
inline constexpr std::string_view disable_paste = "\x1b[?2004l";
// Button presses, releases and the wheel, reported as SGR sequences ("ESC[<0;12;5M").
inline constexpr std::string_view enable_mouse = "\x1b[?1000h\x1b[?1006h";
inline constexpr std::string_view disable_mouse = "\x1b[?1006l\x1b[?1000l";

// Taking the terminal over, and handing it back (written from signal handlers
// too, hence one literal each).
inline constexpr std::string_view init_all = "\x1b[?1049h\x1b[?25l\x1b[?1004h\x1b[?2004h";
// The mouse is turned off whether or not it was on: a terminal left reporting it would fill
// the shell with escapes at every click.
inline constexpr std::string_view restore_all =
    "\x1b[?1006l\x1b[?1000l\x1b[?2004l\x1b[?1004l\x1b[?25h\x1b[0m\x1b[?1049l";

}  // namespace term::esc
