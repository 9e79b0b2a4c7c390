/*
 * Holds the theme and language choice for the whole process in two atomics, and turns it into
 * colours. Readers call palette() while drawing, which looks up the current index and builds a
 * fresh Palette by value, so a theme change shows the next time a caller asks. The language
 * setting also decides which of green and red stands for a gain.
 */
#include "client-tui/ui/theme.hpp"

namespace zx::tui {
namespace {

using term::Color;

struct ThemeDef {
    std::string_view name;
    // In the order of Palette's members, from bg to blue: theme_palette fills the struct by
    // position, so moving a slot or a member recolours the interface without any compile error.
    std::array<std::uint32_t, 11> slots;
};

constexpr std::array<ThemeDef, kThemeCount> kThemes{{
    {"Ayu Dark",
     {0x0D1017, 0xBFBDB6, 0x636A72, 0x1B2733, 0xE6B450, 0x90E1C6, 0x91B362, 0xEA6C73, 0xF9AF4F,
      0xFF8F40, 0x53BDFA}},
    {"Ayu Mirage",
     {0x1F2430, 0xCBCCC6, 0x5C6773, 0x33415E, 0xFFCC66, 0x95E6CB, 0xBAE67E, 0xF28779, 0xFFD580,
      0xFFA759, 0x73D0FF}},
    {"Tokyo Night",
     {0x1A1B26, 0xC0CAF5, 0x565F89, 0x282D42, 0x7AA2F7, 0x7DCFFF, 0x9ECE6A, 0xF7768E, 0xE0AF68,
      0xFF9E64, 0x7AA2F7}},
    {"Dracula",
     {0x282A36, 0xF8F8F2, 0x6272A4, 0x44475A, 0xBD93F9, 0x8BE9FD, 0x50FA7B, 0xFF5555, 0xF1FA8C,
      0xFFB86C, 0x6E72BB}},
    {"CarbonFox",
     {0x161616, 0xF2F4F8, 0x697174, 0x2D2D2D, 0x33B1FF, 0x33B1FF, 0x25BE6A, 0xEE5396, 0xFFD600,
      0xFF8A3C, 0x1192E8}},
}};

// Written only by the main thread; relaxed is enough since nothing else is
// published through these.
std::atomic<std::size_t> g_theme{0};
std::atomic<std::uint8_t> g_language{0};

}  // namespace

term::Color Palette::gain() const {
    return language() == Language::Chinese ? red : green;
}
term::Color Palette::loss() const {
    return language() == Language::Chinese ? green : red;
}

// The modulo wraps an index past the end: 7 gives theme 2, Tokyo Night.
Palette theme_palette(std::size_t index) {
    const auto& s = kThemes[index % kThemeCount].slots;
    auto c = [&](std::size_t i) { return Color::hex(s[i]); };
    return Palette{c(0), c(1), c(2), c(3), c(4), c(5), c(6), c(7), c(8), c(9), c(10)};
}

Palette palette() {
    return theme_palette(theme_index());
}

std::string_view theme_name(std::size_t index) {
    return kThemes[index % kThemeCount].name;
}

std::size_t theme_index() {
    return g_theme.load(std::memory_order_relaxed) % kThemeCount;
}

std::string_view next_theme() {
    // The last theme wraps to the first: (4 + 1) % 5 = 0. The load and the store are separate
    // steps, which relies on the single writing thread.
    const std::size_t next = (theme_index() + 1) % kThemeCount;
    g_theme.store(next, std::memory_order_relaxed);
    return theme_name(next);
}

Language language() {
    return g_language.load(std::memory_order_relaxed) == 1 ? Language::Chinese : Language::English;
}

void toggle_language() {
    g_language.store(language() == Language::English ? 1 : 0, std::memory_order_relaxed);
}

void reset_display_settings() {
    g_theme.store(0, std::memory_order_relaxed);
    g_language.store(0, std::memory_order_relaxed);
}

}  // namespace zx::tui
