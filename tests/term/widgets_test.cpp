/*
 * Renders the block, paragraph and clear widgets into small in-memory buffers and checks the
 * outcome as rows of text plus the colours of single cells. Each test fills in a widget's public
 * fields, calls render with an area and reads the buffer back. Areas that are tiny or reach past
 * the buffer show where drawing is clipped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/buffer.hpp"
#include "term/widgets/block.hpp"
#include "term/widgets/clear.hpp"
#include "term/widgets/paragraph.hpp"
#include "tests/term/colors.hpp"

namespace term {
namespace {

using Rows = std::vector<std::string>;

Block bordered(BorderSet set = borders::rounded) {
    Block b;
    b.borders = true;
    b.border_set = set;
    return b;
}

TEST(Block, DrawsBordersAndTitleBetweenTheCorners) {
    Buffer buf(Rect{0, 0, 7, 3});
    Block b = bordered();
    b.title = Line(" T ", fg(red));
    b.border_style = fg(blue);
    b.render(buf.area(), buf);
    // The parentheses keep the commas inside the braces from being read as extra macro arguments.
    EXPECT_EQ(buf.lines(), (Rows{"╭ T ──╮", "│     │", "╰─────╯"}));
    EXPECT_EQ(buf.at(2, 0).fg, red);
    EXPECT_EQ(buf.at(4, 0).fg, blue);
    EXPECT_EQ(buf.at(6, 2).fg, blue);
    EXPECT_EQ(b.inner(Rect{0, 0, 7, 3}), (Rect{1, 1, 5, 1}));

    Buffer narrow(Rect{0, 0, 5, 2});
    Block d = bordered(borders::double_line);
    // Five columns less two corners leave three for the title, so it is cut to "ABC" and the right
    // corner survives.
    d.title = Line("ABCDEF");
    d.render(narrow.area(), narrow);
    EXPECT_EQ(narrow.lines(), (Rows{"╔ABC╗", "╚═══╝"}));
}

TEST(Block, StyleCoversTheWholeAreaAndUnborderedTitleTakesTheTopRow) {
    Buffer buf(Rect{0, 0, 4, 3});
    Block b;
    b.style = Style{}.with_bg(green);
    b.title = Line("ab");
    b.render(Rect{0, 0, 4, 2}, buf);
    EXPECT_EQ(buf.lines(), (Rows{"ab  ", "    ", "    "}));
    EXPECT_EQ(buf.at(3, 1).bg, green);
    EXPECT_EQ(buf.at(3, 2).bg, Color{});
    // Without borders only the title's row is taken from the inner area, leaving one of the two
    // rows.
    EXPECT_EQ(b.inner(Rect{0, 0, 4, 2}), (Rect{0, 1, 4, 1}));
}

TEST(Block, TinyAndOutsideAreasAreSafe) {
    for (std::uint16_t w = 0; w < 3; ++w) {
        for (std::uint16_t h = 0; h < 3; ++h) {
            Buffer buf(Rect{0, 0, 3, 3});
            Block b = bordered();
            b.title = Line("title");
            b.render(Rect{1, 1, w, h}, buf);
            // Only the cell at (2, 2) lies inside the 3 by 3 buffer.
            b.render(Rect{2, 2, 10, 10}, buf);  // mostly outside the buffer
            // The subtraction is unsigned, so sizes below 2 have to be sorted out first or it
            // would wrap around.
            EXPECT_EQ(b.inner(Rect{0, 0, w, h}).area(),
                      w >= 2 && h >= 2 ? (w - 2u) * (h - 2u) : 0u);
        }
    }
    Buffer buf(Rect{0, 0, 2, 2});
    bordered().render(buf.area(), buf);
    EXPECT_EQ(buf.lines(), (Rows{"╭╮", "╰╯"}));
}

TEST(Paragraph, DrawsLinesTopDownClippedAndAligned) {
    Buffer buf(Rect{0, 0, 6, 3});
    Paragraph p;
    p.alignment = Alignment::Center;
    // The second line's own alignment overrides the paragraph's centring. The third is cut at 6
    // columns, and the fourth has no row left.
    p.text = {Line("ab"), Line("cd").aligned(Alignment::Right), Line("toolongline"), Line("gone")};
    p.render(buf.area(), buf);
    EXPECT_EQ(buf.lines(), (Rows{"  ab  ", "    cd", "toolon"}));
}

TEST(Paragraph, LineStyleSpansTheRowAndSpanStylesLayOnTop) {
    Buffer buf(Rect{0, 0, 8, 4});
    Paragraph p;
    p.block = bordered();
    p.style = Style{}.with_bg(green);
    p.text = {Line({Span("a"), Span("b", fg(red))}, Style{}.with_fg(blue).with_mod(mod::bold))};
    p.render(buf.area(), buf);
    EXPECT_EQ(buf.lines(), (Rows{"╭──────╮", "│ab    │", "│      │", "╰──────╯"}));
    EXPECT_EQ(buf.at(1, 1).fg, blue);
    EXPECT_EQ(buf.at(2, 1).fg, red);
    // The span sets only a colour, so the line's bold remains beneath it.
    EXPECT_EQ(buf.at(2, 1).modifiers, mod::bold);
    EXPECT_EQ(buf.at(6, 1).fg, blue);  // past the text, still the line's style
    EXPECT_EQ(buf.at(6, 1).bg, green);
    // No line of text reaches this row, so the line's blue doesn't either.
    EXPECT_EQ(buf.at(6, 2).fg, Color{});
}

TEST(Clear, ResetsEveryCellOfTheArea) {
    Buffer buf(Rect{0, 0, 4, 2});
    buf.set_style(buf.area(), Style{}.with_bg(blue));
    buf.set_string(0, 0, "abcd", fg(red));
    buf.set_string(0, 1, "中文", {});
    // The area runs below the buffer and cuts through both wide characters, taking the right half
    // of one and the left half of the other. Neither can be drawn as a half, so the whole row
    // reads blank.
    Clear{}.render(Rect{1, 0, 2, 5}, buf);
    EXPECT_EQ(buf.lines(), (Rows{"a  d", "    "}));
    EXPECT_EQ(buf.at(1, 0), Cell{});
    EXPECT_EQ(buf.at(3, 0).bg, blue);
}

}  // namespace
}  // namespace term
