#pragma once
// The dashboard's key map: one table that both the key handler and the help overlay read.

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

#include "client-tui/app.hpp"
#include "client-tui/ui/labels.hpp"
#include "term/event.hpp"

namespace zx::tui {

enum class Action : std::uint8_t {
    GoOverview,
    GoMarket,
    GoArenas,
    GoLog,
    Up,
    Down,
    Open,
    Back,
    NextTab,
    PrevTab,
    ZoomIn,
    ZoomOut,
    ZoomAll,
    Theme,
    Language,
    Help,
    Kill,
    RefreshOrders,
    Destroy,
    Quit,
    Filter,
    SortNext,
    SortReverse,
    SortReset,
    PageUp,
    PageDown,
    Home,
    End,
    LogLevels,
    ReplayPause,
    ReplaySlower,
    ReplayFaster,
    ReplayBack,
    ReplayForward,
    ReplayStart,
};

// A key that triggers a binding: a plain character (Shift allowed, not Control or Alt), a
// Control chord of a character, or a special key with exactly these modifiers.
struct KeyMatch {
    term::KeyCode code = term::KeyCode::F;  // F with ch 0: no key (fills unused slots)
    char32_t ch = 0;
    std::uint8_t modifiers = term::keymod::none;
};

struct KeyBinding {
    Action action;
    std::array<KeyMatch, 4> keys;
    // The help overlay's row: the keys as shown (the same in both languages), its section
    // and its text; rows without keys are not listed (another row speaks for them).
    std::string_view help_keys;
    L section;
    L text;
};

// Every dashboard key, in the order the help overlay lists them.
std::span<const KeyBinding> key_bindings();

// The binding a key triggers, if any.
const KeyBinding* binding_for(const term::KeyEvent& key);

// What the status says when a key that came with pasted text is refused: it names the key
// ("k", "Ctrl+C", "Esc").
std::string paste_key_refusal(const term::KeyEvent& key);

// Keys on screens 1 to 6 (Control+C/Q is handled before). Returns true when
// the loop must end now.
bool handle_dashboard_key(App& app, const term::KeyEvent& key);
bool handle_dashboard_key(App& app, const term::KeyEvent& key,
                          std::chrono::steady_clock::time_point now);

// A mouse report on the dashboard: a click on a tab switches screens, on a row of the list
// ↑/↓ move selects it, a second click there soon after opens it as Enter does; the wheel moves
// as ↑/↓ do. Nothing the mouse does can reach the kill switch, a destroy or quitting.
void handle_mouse(App& app, const term::MouseEvent& mouse,
                  std::chrono::steady_clock::time_point now);

// Two presses this close on one cell are a double click.
inline constexpr auto kDoubleClick = std::chrono::milliseconds(400);

// Pasted text goes into a filter line being typed (its first line, control characters
// dropped); false when none is open.
bool paste_into_filter(App& app, std::string_view text);

// Tells the order watch whose orders the current screen lists (none: 0); a screen that
// starts listing an asset asks for its orders.
void sync_order_watch(App& app);

// How long a first "x" waits for the second.
inline constexpr auto kDestroyConfirmWindow = std::chrono::seconds(3);

}  // namespace zx::tui
