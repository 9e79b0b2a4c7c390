/*
 * Checks the layout helpers for tables and text: sharing a row's width among columns, shortening a
 * text to a width, and wrapping it into lines. Widths are counted in terminal columns, so a CJK
 * character counts as two. Each test is a table of inputs and exact results.
 */
#include "term/columns.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace term {
namespace {

constexpr auto R = Alignment::Right;

// SYM, NAME (text), MID, RET: the example the header works through.
const std::vector<ColumnSpec> kQuote = {
    {"SYM", 5}, {"NAME", 18, 6}, {"MID", 9, 0, R}, {"RET", 7, 0, R}};

TEST(FitColumns, PaddingThenTextThenWholeColumns) {
    const struct {
        const char* name;
        std::vector<ColumnSpec> specs;
        std::vector<std::uint16_t> widest;
        // Column indexes in the order they may go; a hidden column gets width 0 and its gap is
        // freed too.
        std::vector<std::uint8_t> hide;
        std::uint16_t room;
        std::vector<std::uint16_t> widths;
    } rows[] = {
        {"room to spare stays at the right", kQuote, {3, 20, 6, 6}, {3}, 50, {5, 20, 9, 7}},
        {"padding gives way first", kQuote, {3, 20, 6, 6}, {3}, 40, {3, 20, 7, 7}},
        {"then text, down to its minimum", kQuote, {3, 20, 6, 6}, {3}, 30, {3, 12, 6, 6}},
        {"then the first column of the hide order", kQuote, {3, 20, 6, 6}, {3}, 20, {3, 9, 6, 0}},
        {"hidden in order until the rest fits", kQuote, {3, 20, 6, 6}, {3, 1}, 14, {4, 0, 9, 0}},
        {"a value wider than its column widens it",
         kQuote,
         {3, 20, 12, 6},
         {3},
         60,
         {5, 20, 12, 7}},
        {"short text needs no more than itself", kQuote, {3, 2, 6, 6}, {}, 20, {3, 2, 6, 6}},
        {"never hidden: cut at the edge", kQuote, {3, 20, 6, 6}, {}, 10, {3, 6, 6, 6}},
        {"no column stretches", {{"A", 2, 0}, {"B", 2, 0}}, {1, 1}, {}, 10, {2, 2}},
        {"no spacing, no columns", {}, {}, {}, 10, {}},
    };
    // The last argument is the gap between columns. At room 20, even with NAME at its minimum of
    // 6, the four need 21 + 3 = 24. Without RET they need 15 + 2 = 17, and the 3 left over go back
    // to NAME, making it 9.
    for (const auto& r : rows) {
        EXPECT_EQ(fit_columns(r.specs, r.widest, r.hide, r.room, 1), r.widths) << r.name;
    }
}

// The ellipsis takes one column of the width. At 6, five are left for text; two characters fill 4
// and a third would need 6, so the result is only 5 wide.
TEST(Ellipsize, WholeOrCutBeforeAnEllipsis) {
    const struct {
        const char* in;
        std::uint16_t width;
        const char* out;
    } rows[] = {
        {"Aurora Metals", 13, "Aurora Metals"},
        {"Aurora Metals", 12, "Aurora Meta…"},
        {"Aurora", 1, "…"},
        {"Aurora", 0, ""},
        {"中文名字", 7, "中文名…"},
        {"中文名字", 6, "中文…"},  // a wide character never straddles the cut
        {"", 3, ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(ellipsize(r.in, r.width), r.out) << r.in << " in " << r.width;
}

TEST(WrapWords, AtSpacesAndInsideLongWords) {
    const struct {
        const char* in;
        std::uint16_t width;
        std::vector<std::string> lines;
    } rows[] = {
        {"3 cancellations confirmed (asset 7)", 40, {"3 cancellations confirmed (asset 7)"}},
        {"3 cancellations confirmed (asset 7)", 20, {"3 cancellations", "confirmed (asset 7)"}},
        {"connect: 127.0.0.1:37005: refused", 12, {"connect:", "127.0.0.1:37", "005: refused"}},
        {"中文 字符", 4, {"中文", "字符"}},
        {"", 10, {}},
        {"abc", 0, {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(wrap_words(r.in, r.width), r.lines) << r.in << " in " << r.width;
}

}  // namespace
}  // namespace term
