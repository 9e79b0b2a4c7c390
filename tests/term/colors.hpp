#pragma once
// The named colours the terminal tests paint with: one definition for the whole suite, since a
// unity build compiles several of its files as one.

#include "term/color.hpp"

namespace term {

inline constexpr Color red = Color::named(Named::Red);
inline constexpr Color blue = Color::named(Named::Blue);
inline constexpr Color green = Color::named(Named::Green);

}  // namespace term
