#pragma once
// The five colour themes and the process-wide theme and language settings.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "term/color.hpp"

namespace zx::tui {

struct Palette {
    term::Color bg, fg, muted, selection, accent, info, green, red, warn, alt, blue;

    // Direction colours follow the language: rising prices are red in Chinese.
    term::Color gain() const;
    term::Color loss() const;
};

inline constexpr std::size_t kThemeCount = 5;

enum class Language : std::uint8_t { English = 0, Chinese = 1 };

Palette palette();                         // of the active theme
Palette theme_palette(std::size_t index);  // index < kThemeCount
std::string_view theme_name(std::size_t index);
std::size_t theme_index();
std::string_view next_theme();  // advances the theme and returns its name
Language language();
void toggle_language();
// Back to Ayu Dark and English (tests).
void reset_display_settings();

}  // namespace zx::tui
