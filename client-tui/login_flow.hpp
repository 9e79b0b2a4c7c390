#pragma once
// What happens on the login screen each loop iteration and on each key.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client-api/session/runtime_session.hpp"
#include "client-tui/app.hpp"
#include "term/event.hpp"

namespace zx::tui {

// One step of the spinners' clock: the pace they turned at when the loop drew every frame.
inline constexpr std::chrono::milliseconds kSpinnerTick{16};

// Probe results, automatic selection, automatic login, the attempt's result, and the
// spinners' clock set to `now`. True when something the screen shows changed, apart from the
// spinners (the screen says when they next move).
bool process_login(App& app,
                   std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// What the username and password fields hold at most: far beyond any real credential, small
// enough that a runaway paste cannot flood the request.
inline constexpr std::size_t kLoginFieldMaxBytes = 256;

// Returns true when the key asks to leave the program.
bool handle_login_key(App& app, const term::KeyEvent& key);

// A bracketed paste: its text is appended to the focused username or password field, spaces
// included, without control characters and line breaks, up to the field's limit; elsewhere,
// and while an attempt runs, it is ignored.
void handle_login_paste(App& app, const term::PasteEvent& paste);

// `from_enter`: an empty username is refused with a message instead of tried.
void start_login_attempt(App& app, bool from_enter);

// Whole seconds since the running attempt started (0 when none).
std::uint64_t login_seconds(const App& app);

}  // namespace zx::tui
