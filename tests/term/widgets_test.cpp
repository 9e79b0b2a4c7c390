#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "term/buffer.hpp"
#include "term/widgets/block.hpp"
#include "term/widgets/clear.hpp"
#include "term/widgets/paragraph.hpp"
#include "term/widgets/table.hpp"

namespace term {
namespace {

using Rows = std::vector<std::string>;

constexpr Color red = Color::named(Named::Red);
constexpr Color blue = Color::named(Named::Blue);
constexpr Color green = Color::named(Named::Green);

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
    EXPECT_EQ(buf.lines(), (Rows{"╭ T ──╮", "│     │", "╰─────╯"}));
    EXPECT_EQ(buf.at(2, 0).fg, red);
    EXPECT_EQ(buf.at(4, 0).fg, blue);
    EXPECT_EQ(buf.at(6, 2).fg, blue);
    EXPECT_EQ(b.inner(Rect{0, 0, 7, 3}), (Rect{1, 1, 5, 1}));

    Buffer narrow(Rect{0, 0, 5, 2});
    Block d = bordered(borders::double_line);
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
    EXPECT_EQ(b.inner(Rect{0, 0, 4, 2}), (Rect{0, 1, 4, 1}));
}

TEST(Block, TinyAndOutsideAreasAreSafe) {
    for (std::uint16_t w = 0; w < 3; ++w) {
        for (std::uint16_t h = 0; h < 3; ++h) {
            Buffer buf(Rect{0, 0, 3, 3});
            Block b = bordered();
            b.title = Line("title");
            b.render(Rect{1, 1, w, h}, buf);
            b.render(Rect{2, 2, 10, 10}, buf);  // mostly outside the buffer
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
    EXPECT_EQ(buf.at(2, 1).modifiers, mod::bold);
    EXPECT_EQ(buf.at(6, 1).fg, blue);  // past the text, still the line's style
    EXPECT_EQ(buf.at(6, 1).bg, green);
    EXPECT_EQ(buf.at(6, 2).fg, Color{});
}

TEST(Clear, ResetsEveryCellOfTheArea) {
    Buffer buf(Rect{0, 0, 4, 2});
    buf.set_style(buf.area(), Style{}.with_bg(blue));
    buf.set_string(0, 0, "abcd", fg(red));
    buf.set_string(0, 1, "中文", {});
    Clear{}.render(Rect{1, 0, 2, 5}, buf);
    EXPECT_EQ(buf.lines(), (Rows{"a  d", "    "}));
    EXPECT_EQ(buf.at(1, 0), Cell{});
    EXPECT_EQ(buf.at(3, 0).bg, blue);
}

// A table of `n` single-cell rows named r0, r1, ...
Table numbered(std::size_t n) {
    Table t;
    t.widths = {Fill(1)};
    for (std::size_t i = 0; i < n; ++i)
        t.rows.push_back(Row{{Line(std::string("r").append(std::to_string(i)))}});
    return t;
}

TEST(Table, LaysOutHeaderAndColumnsWithSpacing) {
    Buffer buf(Rect{0, 0, 12, 4});
    Table t;
    t.widths = {Length(3), Fill(1), Length(2)};
    t.column_spacing = 2;
    t.header = Row{{Line("id"), Line("name"), Line("n")}, fg(red)};
    t.header->bottom_margin = 1;
    t.rows = {Row{{Line("1"), Line("alpha"), Line("9").aligned(Alignment::Right)}},
              Row{{Line("22222"), Line("beta-long"), Line("10")}, Style{}.with_bg(blue)}};
    t.render(buf.area(), buf);
    EXPECT_EQ(buf.lines(), (Rows{"id   nam  n ", "            ", "1    alp   9", "222  bet  10"}));
    EXPECT_EQ(buf.at(11, 0).fg, red);  // header style over the full width
    EXPECT_EQ(buf.at(4, 3).bg, blue);  // row style covers the gaps too
    EXPECT_EQ(buf.at(4, 2).bg, Color{});
}

TEST(Table, SelectionDrawsSymbolColumnAndHighlight) {
    Buffer buf(Rect{0, 0, 6, 4});
    Table t = numbered(3);
    t.block = bordered();
    t.highlight_symbol = ">";
    t.highlight_style = Style{}.with_bg(red);
    t.header = Row{{Line("h")}};
    TableState state{0, 1};
    t.render(buf.area(), buf, state);
    // One body row fits under the header, so the view scrolls to the selection.
    EXPECT_EQ(buf.lines(), (Rows{"╭────╮", "│ h  │", "│>r1 │", "╰────╯"}));
    EXPECT_EQ(state.offset, 1u);
    EXPECT_EQ(buf.at(1, 2).bg, red);
    EXPECT_EQ(buf.at(4, 2).bg, red);
    EXPECT_EQ(buf.at(1, 1).bg, Color{});
    EXPECT_EQ(buf.at(5, 2).bg, Color{});

    Buffer plain(Rect{0, 0, 6, 4});
    state.selected.reset();
    t.render(plain.area(), plain, state);
    EXPECT_EQ(plain.row_text(1), "│h   │");
    EXPECT_EQ(plain.row_text(2), "│r1  │");
}

TEST(Table, OffsetFollowsTheSelection) {
    struct Case {
        std::size_t offset;
        std::optional<std::size_t> selected;
        std::size_t want_offset;
        Rows rows;
    };
    // Ten rows, three visible.
    const Case cases[] = {
        {0, 7, 5, {"  r5", "  r6", "->r7"}},
        {5, 2, 2, {"->r2", "  r3", "  r4"}},
        {4, 5, 4, {"  r4", "->r5", "  r6"}},
        {0, 9, 7, {"  r7", "  r8", "->r9"}},
        {3, std::nullopt, 3, {"r3", "r4", "r5"}},
        {42, std::nullopt, 9, {"r9", "", ""}},
        {8, 12, 8, {"r8", "r9", ""}},  // out of range: no selection drawn
    };
    for (const auto& c : cases) {
        Buffer buf(Rect{0, 0, 4, 3});
        Table t = numbered(10);
        t.highlight_symbol = "->";
        TableState state{c.offset, c.selected};
        t.render(buf.area(), buf, state);
        EXPECT_EQ(state.offset, c.want_offset) << c.offset;
        EXPECT_EQ(state.selected, c.selected);
        for (std::size_t y = 0; y < 3; ++y) {
            std::string want = c.rows[y];
            want.resize(4, ' ');
            EXPECT_EQ(buf.row_text(static_cast<std::uint16_t>(y)), want)
                << c.offset << " row " << y;
        }
    }
}

TEST(Table, TallRowsAndMarginsCountTowardsVisibility) {
    Buffer buf(Rect{0, 0, 3, 5});
    Table t = numbered(6);
    for (auto& r : t.rows) {
        r.height = 2;
        r.bottom_margin = 1;
    }
    TableState state{0, 3};
    t.render(buf.area(), buf, state);
    // Three lines per row; the last margin may fall off the bottom.
    EXPECT_EQ(state.offset, 2u);
    EXPECT_EQ(buf.lines(), (Rows{"r2 ", "   ", "   ", "r3 ", "   "}));
}

TEST(Table, TinyAreasAndEmptyTablesAreSafe) {
    for (std::uint16_t w = 0; w < 4; ++w) {
        for (std::uint16_t h = 0; h < 4; ++h) {
            Buffer buf(Rect{0, 0, 4, 4});
            Table t = numbered(5);
            t.widths = {Length(5), Percentage(50), Fill(1)};
            t.highlight_symbol = ">>>>>>";
            t.block = bordered();
            TableState state{3, 4};
            t.render(Rect{0, 0, w, h}, buf, state);
            Table empty;
            TableState none{7, 2};
            empty.render(Rect{0, 0, w, h}, buf, none);
            if (w > 0 && h > 0) {
                EXPECT_EQ(none.offset, 0u);
            }
        }
    }
}

}  // namespace
}  // namespace term
