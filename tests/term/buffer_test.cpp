/*
 * Draws text into a grid of terminal cells and checks the cells, the row text and the list of
 * changes between two grids. A wide character occupies a lead cell of width 2 and an empty
 * continuation cell of width 0, and much of the code guards that pair: when text is cut at an
 * edge, when half of it is overwritten or filled, and when it is compared. diff then turns a
 * previous and a next buffer into the cells that have to be repainted.
 */
#include "term/buffer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/term/colors.hpp"

namespace term {
namespace {

using Rows = std::vector<std::string>;

Buffer blank(std::uint16_t w, std::uint16_t h) {
    return Buffer(Rect{0, 0, w, h});
}

TEST(Cell, ShorterSymbolLeavesNoStaleBytes) {
    Cell a;
    a.set_symbol("abc", 1);
    // If "bc" stayed behind in the cell's storage and took part in the comparison, two cells that
    // look alike would differ and be repainted for nothing.
    a.set_symbol("a", 1);
    Cell b;
    b.set_symbol("a", 1);
    EXPECT_EQ(a, b);
}

TEST(Cell, SymbolTooLongForACellIsOneReplacementCharacter) {
    // 'e' and seven two-byte marks: 15 bytes, one more than a cell holds. Cut, it would keep
    // some of the marks; a joiner cut from what it joins shows as garbage.
    std::string s = "e";
    for (int i = 0; i < 7; ++i)
        s += "\u0301";
    Cell c;
    c.set_symbol(s, 1);
    EXPECT_EQ(c.sym(), "\uFFFD");
    // The 'e' and six marks make 1 + 6 * 2 = 13 bytes, so the cut falls between marks and the
    // result fits.
    c.set_symbol(s.substr(0, 13), 1);
    EXPECT_EQ(c.sym(), s.substr(0, 13)) << "what fits is kept whole";
}

// A grapheme cluster longer than a cell holds (a family emoji of 25 bytes, a letter under many
// accents) is drawn as one replacement character over the columns it takes, and what follows
// stays in its column.
TEST(Buffer, ClusterTooLongForACellIsOneReplacementCharacter) {
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    std::string accented = "e";
    for (int i = 0; i < 10; ++i)
        accented += "\u0301";
    // The family takes two columns, hence the blank after its replacement and the bar in column 2.
    // The accented letter takes one, so its bar follows at once.
    const std::pair<std::string, std::string> rows[] = {
        {family + "|", "\uFFFD |  "},
        {"a" + accented + "|", "a\uFFFD|  "},
        {"\U0001F469\u200D\U0001F467|", "\U0001F469\u200D\U0001F467|  "},  // 11 bytes: kept
    };
    for (const auto& [text, row] : rows) {
        Buffer buf = blank(5, 1);
        buf.set_string(0, 0, text, {});
        EXPECT_EQ(buf.row_text(0), row) << text;
        for (std::uint16_t x = 0; x < 5; ++x) {
            const std::string_view sym = buf.at(x, 0).sym();
            EXPECT_FALSE(sym.ends_with("\u200D")) << "dangling joiner at " << x << " of " << text;
        }
    }
}

// The result is the column after the last one drawn: two columns from 1 end at 3. Text starting
// beyond the edge draws nothing and gets its own x back. Control characters take no column, and a
// byte that isn't valid UTF-8 becomes one replacement character.
TEST(Buffer, SetStringClipsAtMaxWidthAndEdge) {
    struct Case {
        std::uint16_t x;
        std::string s;
        std::uint16_t max;
        std::string row;
        std::uint16_t end;
    };
    const Case cases[] = {
        {0, "hello", 0xFFFF, "hell", 4},
        {1, "hello", 2, " he ", 3},
        {0, "a中b", 0xFFFF, "a中b", 4},
        {0, "a中", 2, "a   ", 1},      // the wide char would be cut: left out
        {3, "中", 0xFFFF, "    ", 3},  // no room at the right edge
        {0, "a\tb\nc", 0xFFFF, "abc ", 3},
        {0, "e\u0301x", 0xFFFF, "e\u0301x  ", 2},
        {0, "\xFF!", 0xFFFF, "\uFFFD!  ", 2},
        {4, "x", 0xFFFF, "    ", 4},
        // Borders, bars and braille: one column each, cut like ASCII, marks still join.
        {0, "\u2502\u2588\u28FFx\u2500", 0xFFFF, "\u2502\u2588\u28FFx", 4},
        {1, "\u2588\u2588\u2588", 2, " \u2588\u2588 ", 3},
        {0, "\u2500\u0301\u2500", 0xFFFF, "\u2500\u0301\u2500  ", 2},
    };
    for (const auto& c : cases) {
        Buffer buf = blank(4, 1);
        EXPECT_EQ(buf.set_string(c.x, 0, c.s, {}, c.max), c.end) << c.s;
        EXPECT_EQ(buf.row_text(0), c.row) << c.s;
    }
}

TEST(Buffer, WideCharTakesLeadAndContinuationCells) {
    // Coordinates are absolute: column 3, row 2 is the second cell of the second row here.
    Buffer buf(Rect{2, 1, 4, 2});  // not at the origin
    buf.set_string(3, 2, "中", fg(red));
    const Cell& lead = buf.at(3, 2);
    const Cell& cont = buf.at(4, 2);
    EXPECT_EQ(lead.sym(), "中");
    EXPECT_EQ(lead.width, 2);
    EXPECT_EQ(cont.sym(), "");
    EXPECT_EQ(cont.width, 0);
    EXPECT_EQ(lead.fg, red);
    EXPECT_EQ(buf.lines(), (Rows{"    ", " 中 "}));
}

TEST(Buffer, OverwritingHalfAWideCharBlanksTheOtherHalf) {
    struct Case {
        const char* name;
        std::uint16_t x;
        std::string s;
        std::string row;
    };
    // Each starts from "中文" filling a 4-column row.
    const Case cases[] = {
        {"left half", 0, "a", "a 文"},
        {"right half", 1, "b", " b文"},
        {"across two", 1, "xy", " xy "},
        {"wide over halves", 1, "字", " 字 "},
        {"bar over a right half", 1, "\u2588", " \u2588文"},
    };
    for (const auto& c : cases) {
        Buffer buf = blank(4, 1);
        buf.set_string(0, 0, "中文", {});
        buf.set_string(c.x, 0, c.s, {});
        EXPECT_EQ(buf.row_text(0), c.row) << c.name;
        for (std::uint16_t x = 0; x < 4; ++x) {
            const Cell& cell = buf.at(x, 0);
            // A continuation cell is valid only straight after its lead; one left alone would be a
            // column that nothing draws.
            if (cell.width == 0) {
                EXPECT_TRUE(x > 0 && buf.at(x - 1, 0).width == 2) << c.name;
            }
        }
    }
}

TEST(Buffer, FillOverHalfAWideCharBlanksTheOtherHalf) {
    Buffer buf = blank(6, 1);
    buf.set_string(0, 0, "中文字", {});
    // Columns 1 to 4 are filled, but 0 and 5 hold the other halves and must be blanked as well,
    // though they lie outside the rectangle. The second fill matches one whole character, so its
    // neighbours stay.
    buf.fill(Rect{1, 0, 4, 1}, Cell{});  // from the right half of 中 to the left half of 字
    EXPECT_EQ(buf.row_text(0), "      ");
    buf.set_string(0, 0, "中文字", {});
    buf.fill(Rect{2, 0, 2, 1}, Cell{});
    EXPECT_EQ(buf.row_text(0), "中  字");
}

TEST(Buffer, ResetAndFillCoverExactlyTheirCells) {
    Buffer buf = blank(7, 3);  // an odd cell count
    buf.set_style(buf.area(), Style{}.with_bg(blue));
    buf.set_string(0, 2, "abcdefg", fg(red));
    Cell x;
    x.set_symbol("x", 1);
    buf.fill(Rect{1, 1, 5, 1}, x);
    EXPECT_EQ(buf.lines(), (Rows{"       ", " xxxxx ", "abcdefg"}));
    EXPECT_EQ(buf.at(0, 1).bg, blue);
    // fill replaces the whole cell, colours included, so the blue set earlier is gone inside the
    // rectangle and kept beside it.
    EXPECT_EQ(buf.at(1, 1).bg, Color{});
    buf.reset();
    EXPECT_TRUE(diff(blank(7, 3), buf).empty());
}

TEST(Buffer, StylesPatchOntoWhatCellsHave) {
    Buffer buf = blank(3, 1);
    buf.set_style(Rect{0, 0, 3, 1}, Style{}.with_bg(blue).with_mod(mod::bold));
    // Text sets the foreground, removes bold and says nothing about the background, which
    // therefore stays blue. The third cell isn't drawn on and keeps its bold.
    buf.set_string(0, 0, "ab", fg(red).without_mod(mod::bold));
    const Cell& a = buf.at(0, 0);
    EXPECT_EQ(a.fg, red);
    EXPECT_EQ(a.bg, blue);
    EXPECT_EQ(a.modifiers, mod::none);
    EXPECT_EQ(buf.at(2, 0).modifiers, mod::bold);
}

TEST(Buffer, SetLineLaysSpanStyleOverLineStyleWithinWidth) {
    Buffer buf = blank(8, 1);
    Line line({Span("ab"), Span("cd", fg(red)), Span("ef")}, Style{}.with_fg(blue).with_bg(blue));
    // Four columns from 1 hold "ab" and "cd"; "ef" is cut and 5 is returned. The red span wins
    // over the line's blue foreground but takes the line's background, and column 5 gets no line
    // style since nothing was drawn there.
    EXPECT_EQ(buf.set_line(1, 0, line, 4), 5);
    EXPECT_EQ(buf.row_text(0), " abcd   ");
    EXPECT_EQ(buf.at(1, 0).fg, blue);
    EXPECT_EQ(buf.at(3, 0).fg, red);
    EXPECT_EQ(buf.at(3, 0).bg, blue);
    EXPECT_EQ(buf.at(5, 0).bg, Color{});
}

TEST(Diff, ReportsOnlyChangedCellsInRowMajorOrder) {
    Buffer prev = blank(5, 3);
    prev.set_string(0, 1, "hello", {});
    Buffer next = prev;
    EXPECT_TRUE(diff(prev, next).empty());

    // Changed from the bottom row up, so the order of the result can't come from the order of the
    // writes.
    next.set_string(3, 2, "x", {});
    next.set_string(1, 0, "y", {});
    next.at(4, 1).fg = red;  // colour alone counts
    const auto ups = diff(prev, next);
    ASSERT_EQ(ups.size(), 3u);
    EXPECT_EQ((std::pair{ups[0].x, ups[0].y}), (std::pair<std::uint16_t, std::uint16_t>{1, 0}));
    EXPECT_EQ((std::pair{ups[1].x, ups[1].y}), (std::pair<std::uint16_t, std::uint16_t>{4, 1}));
    EXPECT_EQ((std::pair{ups[2].x, ups[2].y}), (std::pair<std::uint16_t, std::uint16_t>{3, 2}));
    EXPECT_EQ(ups[2].cell->sym(), "x");
    // The update points into next rather than holding a copy, so next must outlive the list and
    // stay unchanged while it is used.
    EXPECT_EQ(ups[2].cell, &next.at(3, 2));
}

TEST(Diff, ChangedWideCharCarriesItsContinuation) {
    Buffer prev = blank(4, 1);
    prev.set_string(0, 0, "中文", {});
    Buffer next = prev;
    next.set_string(0, 0, "字", {});  // continuation cell identical, lead changed
    const auto ups = diff(prev, next);
    // The second character is unchanged and isn't reported. The continuation in column 1 is,
    // although it is equal in both buffers, because it belongs to the changed lead.
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_EQ(ups[0].x, 0);
    EXPECT_EQ(ups[0].cell->sym(), "字");
    EXPECT_EQ(ups[1].x, 1);
    EXPECT_EQ(ups[1].cell->width, 0);
}

TEST(Diff, DifferentAreasRepaintEveryCellOfNext) {
    const Buffer prev = blank(3, 2);
    Buffer next(Rect{1, 1, 2, 2});
    const auto ups = diff(prev, next);
    // The cells are all blank in both buffers, yet the four of next are reported: with different
    // areas there is nothing to compare them with. Positions are absolute, from (1, 1) to (2, 2).
    ASSERT_EQ(ups.size(), 4u);
    EXPECT_EQ((std::pair{ups[0].x, ups[0].y}), (std::pair<std::uint16_t, std::uint16_t>{1, 1}));
    EXPECT_EQ((std::pair{ups[3].x, ups[3].y}), (std::pair<std::uint16_t, std::uint16_t>{2, 2}));
    EXPECT_EQ(diff(Buffer{}, Buffer{}).size(), 0u);
}

}  // namespace
}  // namespace term
