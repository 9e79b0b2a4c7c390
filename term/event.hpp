#pragma once
// Input events decoded from the terminal's byte stream.

#include <cstdint>
#include <string>
#include <variant>

namespace term {

enum class KeyCode : std::uint8_t {
    Char,  // see KeyEvent::ch
    Enter,
    Esc,
    Tab,
    BackTab,
    Backspace,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
    F,  // function key, number in KeyEvent::ch
};

namespace keymod {
inline constexpr std::uint8_t none = 0;
inline constexpr std::uint8_t shift = 1 << 0;
inline constexpr std::uint8_t control = 1 << 1;
inline constexpr std::uint8_t alt = 1 << 2;
}  // namespace keymod

enum class KeyKind : std::uint8_t { Press, Repeat, Release };

struct KeyEvent {
    KeyCode code = KeyCode::Char;
    char32_t ch = 0;  // the character for KeyCode::Char (Ctrl+c carries 'c' with control)
    std::uint8_t modifiers = keymod::none;
    KeyKind kind = KeyKind::Press;
    // Came in the same burst as the end of a paste: most likely pasted text that held an end
    // marker, so never a command that cannot be taken back.
    bool with_paste = false;

    bool is_char(char32_t c) const { return code == KeyCode::Char && ch == c; }
    bool has(std::uint8_t m) const { return (modifiers & m) != 0; }
    bool operator==(const KeyEvent&) const = default;
};

struct ResizeEvent {
    std::uint16_t width;
    std::uint16_t height;
    bool operator==(const ResizeEvent&) const = default;
};

struct FocusEvent {
    bool gained;
    bool operator==(const FocusEvent&) const = default;
};

struct PasteEvent {
    std::string text;
    bool cut = false;  // the paste was longer than the decoder keeps; text is its start
    bool operator==(const PasteEvent&) const = default;
};

struct MouseEvent {
    std::uint16_t button;  // SGR button code as sent
    std::uint16_t x;       // 0-based
    std::uint16_t y;
    bool pressed;  // false for a release
    bool operator==(const MouseEvent&) const = default;
};

// The program went on after a job-control stop; the terminal was the shell's meanwhile, so what
// the screen shows is unknown.
struct ResumeEvent {
    bool operator==(const ResumeEvent&) const = default;
};

// Another thread asked the program to look again (see Backend::set_wake_fd).
struct WakeEvent {
    bool operator==(const WakeEvent&) const = default;
};

// The process was asked to end by a signal (SIGTERM, SIGHUP) and has handed the terminal back
// already; the program ends in order, and may still write its log.
struct SignalEvent {
    int signal = 0;
    bool operator==(const SignalEvent&) const = default;
};

using Event = std::variant<KeyEvent, ResizeEvent, FocusEvent, PasteEvent, MouseEvent, ResumeEvent,
                           WakeEvent, SignalEvent>;

}  // namespace term
