/*
 * Checks the colour themes and the translated labels, both of which depend on display state shared
 * across the process. next_theme and toggle_language change that state for later callers too, so
 * each test that uses them holds a DisplayReset.
 */
#include "client-tui/ui/theme.hpp"

#include <gtest/gtest.h>

#include "client-tui/ui/labels.hpp"
#include "tests/client-tui/fixtures.hpp"

namespace zx::tui {
namespace {

TEST(Themes, CycleForwardThroughAllFiveAndBack) {
    testing::DisplayReset reset;
    // The walk starts at index 0, Ayu Dark, so the first step gives the second theme and the fifth
    // wraps round to 0.
    const char* expected[] = {"Ayu Mirage", "Tokyo Night", "Dracula", "CarbonFox", "Ayu Dark"};
    for (const char* name : expected)
        EXPECT_EQ(next_theme(), name);
    EXPECT_EQ(theme_index(), 0u);
}

TEST(Themes, PalettesKeepTheirListedColours) {
    EXPECT_EQ(theme_palette(0).bg, term::Color::hex(0x0D1017));
    EXPECT_EQ(theme_palette(2).accent, term::Color::hex(0x7AA2F7));
    EXPECT_EQ(theme_palette(2).blue, term::Color::hex(0x7AA2F7));
    EXPECT_EQ(theme_palette(3).blue, term::Color::hex(0x6E72BB));
    EXPECT_EQ(theme_palette(4).accent, theme_palette(4).info);
    EXPECT_EQ(theme_palette(4).info, term::Color::hex(0x33B1FF));
}

TEST(Themes, GainAndLossSwapWithTheLanguage) {
    testing::DisplayReset reset;
    // The palette is taken once, before the switch, so gain() and loss() must consult the language
    // when called and not when the palette was made.
    const Palette p = palette();
    EXPECT_EQ(p.gain(), p.green);
    EXPECT_EQ(p.loss(), p.red);
    toggle_language();
    EXPECT_EQ(p.gain(), p.red);
    EXPECT_EQ(p.loss(), p.green);
}

TEST(Labels, FollowTheActiveLanguage) {
    testing::DisplayReset reset;
    EXPECT_EQ(label(L::help_or), " or ");
    EXPECT_EQ(label(L::me_suffix), " (me)");
    toggle_language();
    EXPECT_EQ(label(L::help_or), "或");
    EXPECT_EQ(label(L::waiting_market), "等待行情数据…");
    toggle_language();
    EXPECT_EQ(label(L::lang_name), "EN");
}

}  // namespace
}  // namespace zx::tui
