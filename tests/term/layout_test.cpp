/*
 * Runs a table of constraint lists through split and compares the rectangles with expected sizes,
 * along x and then along y. The table holds only extents along the split axis; check rebuilds full
 * rectangles from them, so one row serves both directions. A second test uses columns on an area
 * whose right edge lies beyond a 16-bit coordinate.
 */
#include "term/layout.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace term {
namespace {

struct LayoutCase {
    const char* name;
    std::uint16_t length;
    std::vector<Constraint> constraints;
    std::vector<std::uint16_t> sizes;
};

// Along one axis: sizes, each starting where the previous ended.
void check(Direction dir, const LayoutCase& c) {
    // The origin is nonzero and differs per axis, so a result that drops the origin or swaps x and
    // y fails the comparison.
    const Rect area =
        dir == Direction::Horizontal ? Rect{3, 7, c.length, 5} : Rect{3, 7, 5, c.length};
    const auto rects = split(area, dir, c.constraints);
    // A failure here returns from check alone, so later cases still run, and the loop below never
    // indexes past the end of c.sizes.
    ASSERT_EQ(rects.size(), c.sizes.size()) << c.name;
    std::uint16_t pos = dir == Direction::Horizontal ? area.x : area.y;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        const Rect want = dir == Direction::Horizontal ? Rect{pos, area.y, c.sizes[i], area.height}
                                                       : Rect{area.x, pos, area.width, c.sizes[i]};
        EXPECT_EQ(r, want) << c.name << " #" << i;
        pos = static_cast<std::uint16_t>(pos + c.sizes[i]);
    }
}

TEST(Layout, SplitsByConstraintsInBothDirections) {
    // Percentage and fill rows fit running totals rounded down, not shares rounded one by one:
    // 30/40/30 of 47 ends at 14, 32 and 47, giving 14, 18 and 15.
    const LayoutCase cases[] = {
        {"top bar and content", 10, {Length(1), Min(5)}, {1, 9}},
        {"tabs and status", 200, {Min(30), Length(55)}, {145, 55}},
        {"centred popup", 20, {Length(2), Length(16), Min(0)}, {2, 16, 2}},
        {"fills around a length", 200, {Fill(1), Length(72), Fill(1)}, {64, 72, 64}},
        {"halves", 101, {Percentage(50), Percentage(50)}, {50, 51}},
        {"60/40", 45, {Percentage(60), Percentage(40)}, {27, 18}},
        {"30/40/30", 47, {Percentage(30), Percentage(40), Percentage(30)}, {14, 18, 15}},
        {"thirds carry remainders",
         50,
         {Percentage(33), Percentage(33), Percentage(33)},
         {16, 17, 16}},
        {"thirds leave the rest unused",
         100,
         {Percentage(33), Percentage(33), Percentage(33)},
         {33, 33, 33}},
        {"equal fills", 10, {Fill(1), Fill(1), Fill(1)}, {3, 3, 4}},
        {"weighted fills", 10, {Fill(1), Fill(3)}, {2, 8}},
        {"zero-weight fills share equally", 4, {Fill(0), Fill(0)}, {2, 2}},
        {"zero weight beside a weight", 9, {Fill(0), Fill(1)}, {0, 9}},
        {"max takes up to its size", 100, {Max(10), Fill(1)}, {10, 90}},
        {"max with little room", 6, {Length(2), Max(10)}, {2, 4}},
        {"mins share without fills", 11, {Min(1), Min(2)}, {5, 6}},
        {"fill wins over min", 10, {Min(2), Fill(1)}, {2, 8}},
        {"lengths only leave space", 10, {Length(2), Length(3)}, {2, 3}},
        {"overflow shrinks the last first", 10, {Length(6), Length(6), Length(6)}, {6, 4, 0}},
        {"overflow with a min", 60, {Min(30), Length(55)}, {30, 30}},
        {"percentages over 100", 10, {Percentage(80), Percentage(80)}, {8, 2}},
        {"underflowed frame", 3, {Length(1), Min(5)}, {1, 2}},
        {"zero area", 0, {Length(1), Min(5), Fill(1), Percentage(50)}, {0, 0, 0, 0}},
        {"no constraints", 10, {}, {}},
    };
    for (const auto& c : cases) {
        check(Direction::Horizontal, c);
        check(Direction::Vertical, c);
    }
}

TEST(Layout, NeverRunsPastTheLastCoordinate) {
    // The area would end at 65630, above the 16-bit maximum of 65535. From 65530 only 5 columns
    // remain, so the length takes 3 and the fill gets 2.
    const auto rects = columns(Rect{65530, 0, 100, 1}, {Length(3), Fill(1)});
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0], (Rect{65530, 0, 3, 1}));
    EXPECT_EQ(rects[1], (Rect{65533, 0, 2, 1}));
}

}  // namespace
}  // namespace term
