/*
 * Renders small charts into an in-memory cell buffer and compares the resulting text and colours
 * with expected pictures, or with a second rendering of the same data. One helper builds a chart
 * whose axes both run from 0 to 1, another renders it over a whole fresh buffer and returns the
 * text rows. Tests adjust bounds, labels, names or datasets in between. Seeded walks supply long
 * inputs that repeat exactly, so a mismatch comes from the drawing and not from the data.
 */
#include "term/widgets/chart.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/term/colors.hpp"

namespace term {
namespace {

using Rows = std::vector<std::string>;
using Points = std::vector<std::pair<double, double>>;

// The dataset has an empty name, so no legend covers the plot unless a test names it afterwards.
Chart unit_chart(Points points, Style style = {}) {
    Chart c;
    c.x_axis.bounds = {0.0, 1.0};
    c.y_axis.bounds = {0.0, 1.0};
    c.datasets.push_back(Dataset{"", std::move(points), style});
    return c;
}

// Returns text only. Tests that check colours render into a Buffer of their own and read its
// cells.
Rows draw(const Chart& c, std::uint16_t w, std::uint16_t h) {
    Buffer buf(Rect{0, 0, w, h});
    c.render(buf.area(), buf);
    return buf.lines();
}

// The rising diagonal puts one dot in each of the four dot columns, each a dot row higher than the
// last. A NaN point joins neither neighbour, so the points on both sides of it remain as lone
// dots.
TEST(Chart, PlotsSegmentsInBrailleDots) {
    struct Case {
        const char* name;
        Points points;
        Rows rows;
    };
    // A 2 x 1 cell plot is a 4 x 4 dot grid.
    const Case cases[] = {
        {"rising diagonal", {{0, 0}, {1, 1}}, {"⡠⠊"}},
        {"falling diagonal", {{0, 1}, {1, 0}}, {"⠑⢄"}},
        {"flat line clipped at both ends", {{-1, 0.5}, {2, 0.5}}, {"⠤⠤"}},
        {"single point", {{1, 1}}, {" ⠈"}},
        {"outside point only", {{2, 2}}, {"  "}},
        {"zigzag in one column fills it", {{0, 0}, {0, 1}, {0, 0.5}}, {"⡇ "}},
        {"nan breaks the line", {{0, 0}, {NAN, 0}, {1, 0}}, {"⡀⢀"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(draw(unit_chart(c.points), 2, 1), c.rows) << c.name;
        // Borrowed points draw the same, and win over any owned ones.
        Chart borrowing = unit_chart({{0, 0.5}, {1, 0.5}});
        // The owned points are a decoy that would draw "⠤⠤" if they were used. The clipped flat
        // line expects that same picture, so only the other cases can tell the two sources apart.
        borrowing.datasets[0].borrowed = c.points;
        EXPECT_EQ(draw(borrowing, 2, 1), c.rows) << c.name << " (borrowed)";
    }
}

// Both ranges have zero width and both points sit exactly on them, so the expected picture is the
// single bottom left dot.
TEST(Chart, DegenerateBoundsDrawAtTheLowEdge) {
    Chart c = unit_chart({{5, 3}, {5, 3}});
    c.x_axis.bounds = {5.0, 5.0};
    c.y_axis.bounds = {3.0, 3.0};
    EXPECT_EQ(draw(c, 2, 2), (Rows{"  ", "⡀ "}));
}

TEST(Chart, LaterDatasetColoursTheCellsItTouches) {
    Chart c = unit_chart({{0, 0}, {1, 0}}, fg(red));
    // On four dot columns x = 0.75 falls at 0.75 * 3 = 2.25, the first dot column of the second
    // cell. This dataset therefore adds no new dot and never touches the first cell, which has to
    // stay red.
    c.datasets.push_back(Dataset{"", {{0.75, 0}, {1, 0}}, fg(blue)});
    Buffer buf(Rect{0, 0, 2, 1});
    c.render(buf.area(), buf);
    EXPECT_EQ(buf.row_text(0), "⣀⣀");
    EXPECT_EQ(buf.at(0, 0).fg, red);
    EXPECT_EQ(buf.at(1, 0).fg, blue);
}

// Many points per dot column are merged before drawing; the picture must be
// the one that drawing every segment on its own gives.
TEST(Chart, DensePointsDrawTheSameAsTheirSegments) {
    struct Case {
        const char* name;
        int odd_every;  // every so many points one price is replaced by `odd`
        double odd;
        bool flat_y;  // y bounds of zero height
        double step;  // largest move of the walk; small ones stay inside the plot
    };
    const Case cases[] = {
        {"wide walk", 0, 0.0, false, 0.05},
        {"narrow walk", 0, 0.0, false, 0.005},
        {"NaN prices break the line", 97, NAN, false, 0.005},
        {"infinite prices break the line", 131, INFINITY, false, 0.005},
        {"prices that overflow when scaled", 89, 1e308, false, 0.005},
        {"flat y bounds keep NaN prices on the line", 97, NAN, true, 0.005},
    };
    for (const auto& c : cases) {
        Points walk;
        double y = 0.5;
        unsigned seed = 12345;
        for (int i = 0; i < 3000; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The cast to int comes before the subtraction because an unsigned remainder below 100
            // would wrap. The draw then lies in -100..100, so one move is at most `step` either
            // way.
            y += (static_cast<int>((seed >> 16) % 201) - 100) / 100.0 * c.step;
            // Hits the middle of each stretch, for example i = 48, 145, 242 for 97, so the walk
            // never starts on an odd price. `y` itself is left alone and the walk goes on from
            // where it was.
            const bool odd = c.odd_every != 0 && i % c.odd_every == c.odd_every / 2;
            walk.emplace_back(i / 2999.0 * 1.2 - 0.1, odd ? c.odd : y);  // past both x bounds
        }
        Chart whole = unit_chart(walk);
        // Serves as the reference: every pair of neighbouring points becomes its own dataset,
        // 2,999 in all, leaving no long series to merge. The empty dataset from the helper is
        // removed, its bounds are kept.
        Chart pieces = unit_chart({});
        pieces.datasets.clear();
        for (std::size_t i = 0; i + 1 < walk.size(); ++i)
            pieces.datasets.push_back(Dataset{"", {walk[i], walk[i + 1]}, {}});
        // Both charts need the same bounds, or the pictures would differ for that reason alone.
        if (c.flat_y) whole.y_axis.bounds = pieces.y_axis.bounds = {0.5, 0.5};
        EXPECT_EQ(draw(whole, 23, 5), draw(pieces, 23, 5)) << c.name;
        // A price that cannot be placed is a gap, whatever the reason.
        if (c.odd_every != 0 && !c.flat_y) {
            // In the NaN case `==` matches nothing, but the copy already holds the gaps. The flat
            // case is left out because there a NaN price stays on the line instead of breaking it.
            Points gaps = walk;
            for (auto& pt : gaps)
                if (pt.second == c.odd) pt.second = NAN;
            EXPECT_EQ(draw(whole, 23, 5), draw(unit_chart(gaps), 23, 5)) << c.name;
        }
    }
}

// Each cell's foreground as a letter (a: Black, b: Red, ...; '.': the terminal's
// default), upper case when bold.
Rows colours(const Buffer& buf) {
    Rows out;
    for (std::uint16_t y = 0; y < buf.area().height; ++y) {
        std::string row;
        for (std::uint16_t x = 0; x < buf.area().width; ++x) {
            const Cell& c = buf.at(x, y);
            // A named colour keeps its index in `r`, so blue, index 4, gives 'e', and bold blue
            // gives 'E'.
            char ch = c.fg.kind == Color::Kind::Named ? static_cast<char>('a' + c.fg.r) : '.';
            if (c.modifiers & mod::bold) ch = static_cast<char>(ch - 'a' + 'A');
            row += ch;
        }
        out.push_back(row);
    }
    return out;
}

// 20,000 steps of a seeded random walk over x in [-0.05, 1.05], wandering past
// the y bounds, with a NaN every 4,000 points.
Points long_walk() {
    Points walk;
    double y = 0.5;
    unsigned seed = 777;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        // NaN replaces only the stored price, never `y`, so the walk resumes after each of its
        // five gaps, at i = 2000, 6000 and so on up to 18000.
        y += (static_cast<int>((seed >> 16) % 201) - 100) / 15000.0;
        walk.emplace_back(i / 19999.0 * 1.1 - 0.05, i % 4000 == 2000 ? NAN : y);
    }
    return walk;
}

// What a chart model keeps of a long series draws every dot the series draws, in a few
// points per dot column.
TEST(Chart, ColumnEnvelopeDrawsTheSamePicture) {
    // Lone spikes of 0.4 last a single point among many in the same dot column, so a reduction
    // that loses a column's extremes changes the picture.
    Points spiky = long_walk();
    for (std::size_t i = 700; i < spiky.size(); i += 1499)
        spiky[i].second += 0.4;
    const Points walk = long_walk();
    for (const Points& series : {walk, spiky}) {
        for (const std::uint16_t w : {7, 23, 40, 97}) {
            // A cell is two dots wide, so the envelope is asked for 2 * w columns, matching the
            // width it is then drawn at.
            const Points kept = column_envelope(series, {0.0, 1.0}, 2 * w);
            EXPECT_EQ(draw(unit_chart(series), w, 9), draw(unit_chart(kept), w, 9)) << w;
            std::size_t inside = 0;  // the points past the bounds are all kept
            for (const auto& [x, price] : kept)
                inside += x >= 0.0 && x <= 1.0 && !std::isnan(price) ? 1 : 0;
            // Allows four points per dot column plus 40 for the breaks. At w = 7 that is 4 * 14 +
            // 40 = 96, out of roughly 18,000 points within the bounds.
            EXPECT_LE(inside, 4u * 2 * w + 40) << w;  // a break splits its column's run
        }
    }
    EXPECT_TRUE(column_envelope(walk, {0.0, 1.0}, 0).empty());
}

// Pictures taken from the straightforward drawing, so any faster path must
// reproduce every dot, colour and label.
TEST(Chart, LongSeriesDrawTheirKnownPictures) {
    struct Case {
        const char* name;
        Chart chart;
        std::uint16_t w, h;
        Rows rows;
        Rows fg;
    };
    const Style bold_blue = fg(blue).with_mod(mod::bold);
    // The red line is drawn before the walk, so 'b' remains only in cells the walk does not touch.
    // Its ends lie outside the x bounds and must be clipped to the plot.
    Chart walk = unit_chart({{-0.1, 0.2}, {1.1, 0.2}}, fg(red));
    walk.datasets.push_back(Dataset{"walk", long_walk(), bold_blue});
    walk.y_axis.labels = {Span("0"), Span("1")};
    walk.x_axis.labels = {Span("a"), Span("b"), Span("c")};
    walk.x_axis.style = fg(Color::named(Named::Green));

    // With three rows there are 12 dot rows, and 0.25 * 11 = 2.75 rounds to three steps above the
    // bottom, which is the top dot row of the last cell.
    Points flat_points;
    for (int i = 0; i < 20000; ++i)
        flat_points.emplace_back(i / 19999.0, 0.25);
    Chart flat = unit_chart(flat_points, fg(red));

    // An empty y range puts every point, even a NaN one, on the bottom dot row.
    Chart degenerate = unit_chart({{0.0, 2.0}, {0.4, NAN}, {0.5, 2.0}, {1.0, 5.0}}, fg(red));
    degenerate.y_axis.bounds = {2.0, 2.0};

    const Case cases[] = {
        {"walk",
         walk,
         40,
         14,
         {
             "1│                                ┌────┐",
             " │                                │walk│",
             " │                                └────┘",
             " │                                      ",
             " │                                      ",
             " │                                      ",
             " │                                      ",
             " │       ⢠⡇             ⡀               ",
             " │⡆     ⣀⡿⣧⡀       ⣄⣀ ⢠⢰⣧⣾⣤    ⡀        ",
             " │⢷⡤⠤⠤⠤⠤⡿⠥⠽⣧⠤⣦⠤⠤⠤⢴⣿⢿⢿⣤⣾⡿⠼⠭⢽⣦⣤⠤⣤⢷⡤⠤⠤⠤⠤⠤⢴⠤",
             " │⠘⣷  ⣠⣴⡇  ⢸⡼⢿  ⢠⡟⠛ ⠈⡟⠇    ⠻⠻⣦⡟⠈⣧⡀ ⡀ ⣠⣾⣾",
             "0│ ⢸ ⢠⡟⠿   ⠈⠇⠸⣦⣴⡟⠁           ⠿  ⠟⣿⣴⣿⢿⡟⠙⠁",
             " └──────────────────────────────────────",
             "  a                  b                 c",
         },
         {
             "........................................",
             "...................................EEEE.",
             "........................................",
             "........................................",
             "........................................",
             "........................................",
             "........................................",
             ".........EE.............E...............",
             "..E.....EEEE.......EE.EEEEE....E........",
             "..EEbbbbEEEEbEbbbEEEEEEEEEEEEbEEEbbbbbEb",
             "..EE..EEE..EEE..EEE.EEE....EEEEEEE.E.EEE",
             "...E.EEE...EEEEEEE...........E..EEEEEEEE",
             ".ccccccccccccccccccccccccccccccccccccccc",
             "..c..................c.................c",
         }},
        {"flat",
         flat,
         20,
         3,
         {
             "                    ",
             "                    ",
             "⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉⠉",
         },
         {
             "....................",
             "....................",
             "bbbbbbbbbbbbbbbbbbbb",
         }},
        {"single point",
         unit_chart({{0.5, 0.5}}, fg(red)),
         5,
         3,
         {
             "     ",
             "  ⠠  ",
             "     ",
         },
         {
             ".....",
             "..b..",
             ".....",
         }},
        {"degenerate y bounds",
         degenerate,
         6,
         2,
         {
             "      ",
             "⣀⣀⣀⣀⣀⣀",
         },
         {
             "......",
             "bbbbbb",
         }},
    };
    // Text and colours come from one render, so a dot in the right place but in the wrong colour
    // still fails.
    for (const auto& c : cases) {
        Buffer buf(Rect{0, 0, c.w, c.h});
        c.chart.render(buf.area(), buf);
        EXPECT_EQ(buf.lines(), c.rows) << c.name;
        EXPECT_EQ(colours(buf), c.fg) << c.name;
    }
}

// Y labels run from the bottom up and are right-aligned to the widest one. Two label columns and
// the axis line leave 9 of 12 columns for the plot, and the x axis with its labels leaves 3 of 5
// rows.
TEST(Chart, AxesAndLabelsFrameThePlot) {
    Chart c = unit_chart({{0, 0}, {1, 0}});
    c.y_axis.labels = {Span("0"), Span("10", fg(red))};
    c.x_axis.labels = {Span("a"), Span("mid"), Span("z")};
    c.x_axis.style = fg(blue);
    Buffer buf(Rect{0, 0, 12, 5});
    c.render(buf.area(), buf);
    EXPECT_EQ(buf.lines(), (Rows{
                               "10│         ",
                               "  │         ",
                               " 0│⣀⣀⣀⣀⣀⣀⣀⣀⣀",
                               "  └─────────",
                               "   a  mid  z",
                           }));
    // "10" keeps its own red, while the axis line and the unstyled "a" take the blue of the x axis
    // style.
    EXPECT_EQ(buf.at(0, 0).fg, red);
    EXPECT_EQ(buf.at(3, 3).fg, blue);
    EXPECT_EQ(buf.at(3, 4).fg, blue);
}

// The three labels need 4 + 6 + 5 = 15 columns and only 12 exist, so the middle one goes and the
// outer two keep their edges.
TEST(Chart, CrowdedXLabelsGiveWayToTheEnds) {
    Chart c = unit_chart({});
    c.x_axis.labels = {Span("left"), Span("middle"), Span("right")};
    EXPECT_EQ(draw(c, 12, 3).back(), "left   right");
}

// "200│" takes 4 columns, so a width of 4 leaves nothing to plot on and a width of 6 leaves 2. The
// x axis and its labels would use up both rows, so they are dropped in each case.
TEST(Chart, LabelsAndAxesDropWhenTheyLeaveNoPlot) {
    Chart c = unit_chart({{0, 0}, {1, 1}});
    c.y_axis.labels = {Span("100"), Span("200")};
    c.x_axis.labels = {Span("a"), Span("b")};
    // Too narrow for the y labels and too short for the x labels.
    EXPECT_EQ(draw(c, 4, 2), (Rows{"  ⡠⠊", "⡠⠊  "}));
    // Wide enough for the y labels only.
    const Rows rows = draw(c, 6, 2);
    EXPECT_TRUE(rows[0].starts_with("200│")) << rows[0];
    EXPECT_TRUE(rows[1].starts_with("100│")) << rows[1];
    // Results are ignored: the sizes, zero included, only have to render without crashing.
    for (std::uint16_t w = 0; w < 6; ++w)
        for (std::uint16_t h = 0; h < 5; ++h)
            draw(c, w, h);
}

// Only the row count is checked, so this is about surviving the arithmetic. The distance from
// -1e308 to 1e308 overflows a double to infinity, as does dividing 0.5 by the tiny range of
// 1e-320.
TEST(Chart, ExtremeValuesDrawNothingOutOfPlace) {
    const double big = 1e308;
    Chart c = unit_chart({{-big, -big}, {big, big}, {INFINITY, 0.5}, {0.5, -INFINITY}, {0, 0}});
    EXPECT_EQ(draw(c, 2, 1).size(), 1u);
    c.y_axis.bounds = {0.0, 1e-320};
    EXPECT_EQ(draw(c, 2, 1).size(), 1u);
}

// The frame around "ab" is 4 x 3 cells, exactly a quarter of 16 x 12 in each direction. One column
// or one row less makes the quarter 3.75 or 2.75, and the legend disappears.
TEST(Chart, LegendShowsOnlyWhenItFitsAQuarterOfThePlot) {
    Chart c = unit_chart({}, fg(red));
    c.datasets[0].name = "ab";
    c.datasets.push_back(Dataset{"", {}, {}});  // unnamed: not listed
    Buffer buf(Rect{0, 0, 16, 12});
    c.render(buf.area(), buf);
    EXPECT_EQ(buf.row_text(0), "            ┌──┐");
    EXPECT_EQ(buf.row_text(1), "            │ab│");
    EXPECT_EQ(buf.row_text(2), "            └──┘");
    EXPECT_EQ(buf.at(13, 1).fg, red);

    EXPECT_EQ(draw(c, 15, 12)[0], std::string(15, ' '));
    EXPECT_EQ(draw(c, 16, 11)[0], std::string(16, ' '));
}

// The line runs along the top dot row through all 12 columns, but the 3 x 3 legend replaces the
// last three cells. Its border has to show the default colour and not the red of the dots beneath.
TEST(Chart, LegendHidesTheDotsUnderIt) {
    Chart c = unit_chart({{0, 1}, {1, 1}}, fg(red));
    c.datasets[0].name = "s";
    Buffer buf(Rect{0, 0, 12, 12});
    c.render(buf.area(), buf);
    EXPECT_EQ(buf.row_text(0), "⠉⠉⠉⠉⠉⠉⠉⠉⠉┌─┐");
    EXPECT_EQ(buf.at(10, 0).fg, Color{});
}

}  // namespace
}  // namespace term
