/*
 * Checks the text helpers on UTF-8 input, where bytes, code points, graphemes and terminal columns
 * give different counts for the same string. Most tests walk a table of strings that mixes ASCII,
 * wide characters, combining marks and malformed bytes. next_grapheme and next_char take a byte
 * index by reference and move it past what they read, so their tests check the index as well as
 * the result.
 */
#include "term/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace term {
namespace {

TEST(Text, DisplayWidthCountsColumnsAsDrawn) {
    struct Case {
        std::string s;
        std::size_t width;
    };
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"中文", 4},
        {"a中b", 4},
        {"e\u0301", 1},           // combining acute joins its base
        {"\u0301", 0},            // a stray mark takes no column
        {"a\tb\x1b", 2},          // control characters take none
        {"\xF0\x9F\x98\x80", 2},  // emoji
        {"\u2502\u25CF", 2},      // ambiguous width counts 1
        {"\xE2\x80\x8D", 0},      // lone zero-width joiner
        {"\xFF", 1},              // invalid byte shows as one replacement
        {"1:概览", 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display_width(c.s), c.width) << c.s;
}

TEST(Text, EmojiJoinedSequenceIsOneGrapheme) {
    // Two characters of 4 bytes around a 3-byte joiner make 11 bytes. They are drawn as one
    // picture, so the width is 2 and not the sum of both people, 4.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9";  // man ZWJ woman
    const std::string s = family + "x";
    std::size_t i = 0;
    const Grapheme g = next_grapheme(s, i);
    EXPECT_EQ(g.text, family);
    EXPECT_EQ(g.width, 2);
    EXPECT_EQ(i, family.size());
}

// Borders, depth bars and chart dots are segmented without the library when nothing can join
// them; what joins them still must, and each takes the column the library gives it.
TEST(Text, BoxBlockAndBrailleCharactersSegmentLikeAnyOther) {
    struct Case {
        const char* what;
        std::string s;
        std::string first;  // the first grapheme
        std::uint8_t width;
    };
    // A mark, joiner or variation selector stays with the character before it, so the index moves
    // 6 bytes instead of 3. The joiner row still ends before the second block, since a joiner
    // fuses only emoji. In the cut-short row just the first byte is consumed, leaving the other
    // for the next call.
    const Case cases[] = {
        {"alone", "\u2500", "\u2500", 1},
        {"before ASCII", "\u2588a", "\u2588", 1},
        {"before a line feed", "\u2502\n", "\u2502", 1},
        {"before another", "\u28FF\u2500", "\u28FF", 1},
        {"before a combining mark", "\u2500\u0301x", "\u2500\u0301", 1},
        {"before a joiner", "\u2588\u200D\u2588", "\u2588\u200D", 1},
        {"before a variation selector", "\u2592\uFE0F", "\u2592\uFE0F", 1},
        {"before a wide character", "\u2500\u4E2D", "\u2500", 1},
        {"before an invalid byte", "\u2500\xFF", "\u2500", 1},
        {"cut short", "\xE2\x94", "\xE2", 1},
    };
    for (const Case& c : cases) {
        // Adds the case name to any failure reported in this iteration, as the expectations below
        // don't print it.
        SCOPED_TRACE(c.what);
        std::size_t i = 0;
        const Grapheme g = next_grapheme(c.s, i);
        EXPECT_EQ(g.text, c.first);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(i, c.first.size());
    }
    // Every character of the three blocks and its neighbours, against its own width.
    for (const auto& [lo, hi] : {std::pair{0x2480u, 0x25FFu}, std::pair{0x2780u, 0x297Fu}}) {
        for (std::uint32_t cp = lo; cp <= hi; ++cp) {
            std::string one;
            // Builds the three-byte UTF-8 form by hand, which is valid here because both ranges
            // lie between U+0800 and U+FFFF. For U+2500 the bytes come out as E2 94 80.
            one += static_cast<char>(0xE0 | (cp >> 12));
            one += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            one += static_cast<char>(0x80 | (cp & 0x3F));
            // Followed by nothing, by ASCII and by itself: in each case the character must end its
            // own grapheme, and the widths must add up.
            for (const std::string& after : {std::string(), std::string("x"), one}) {
                const std::string s = one + after;
                std::size_t i = 0;
                const Grapheme g = next_grapheme(s, i);
                // ASSERT stops at the first bad character; with 896 code points and three strings
                // each, EXPECT could bury the cause in repeats.
                ASSERT_EQ(g.text, one) << std::hex << cp;
                ASSERT_EQ(g.width, char_width(cp)) << std::hex << cp;
                ASSERT_EQ(display_width(s),
                          char_width(cp) * (after == one ? 2 : 1) + (after == "x" ? 1 : 0))
                    << std::hex << cp;
            }
        }
    }
}

TEST(Text, CharCountCountsCodePointsAndInvalidBytes) {
    struct Case {
        std::string s;
        std::size_t n;
    };
    // The base letter and its accent count as 2 here, though they are drawn in one column. Each
    // byte of a malformed or cut-off sequence counts as 1.
    const Case cases[] = {
        {"", 0}, {"abc", 3}, {"中文", 2}, {"e\u0301", 2}, {"\xFF\xFE", 2}, {"\xE4\xB8", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(char_count(c.s), c.n) << c.s;
}

TEST(Text, PaddingCountsCharactersNotBytesOrColumns) {
    struct Case {
        std::string s;
        std::size_t chars;
        std::string right;
        std::string left;
    };
    // The target is a number of code points. "中文" padded to 4 gains two spaces and so fills 6
    // columns, while the accented e counts as 2 and gains only one space for a target of 3. Text
    // already longer than the target comes back unchanged.
    const Case cases[] = {
        {"Esc", 14, "Esc           ", "           Esc"},
        {"中文", 4, "中文  ", "  中文"},
        {"e\u0301", 3, "e\u0301 ", " e\u0301"},
        {"toolong", 3, "toolong", "toolong"},
        {"", 2, "  ", "  "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pad_right(c.s, c.chars), c.right) << c.s;
        EXPECT_EQ(pad_left(c.s, c.chars), c.left) << c.s;
    }
}

TEST(Text, TruncateBytesEndsOnCharacterBoundary) {
    struct Case {
        std::string s;
        std::size_t max;
        std::string out;
    };
    // The cut falls between code points, not graphemes: 2 bytes of the accented e keep the bare
    // letter, as the mark would end at byte 3. An invalid byte counts as a character of its own.
    // Its literal is split because a hex escape would otherwise swallow the following "b" as
    // another digit.
    const Case cases[] = {
        {"abc", 10, "abc"},
        {"abc", 2, "ab"},
        {"中文", 5, "中"},
        {"中文", 2, ""},
        {"e\u0301x", 2, "e"},
        {"a\xFF"
         "b",
         2, "a\xFF"},
        {"abc", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(truncate_bytes(c.s, c.max), c.out) << c.s;
}

TEST(Text, NextCharDecodesAndRejectsMalformedSequences) {
    struct Case {
        std::string s;
        char32_t cp;
        std::size_t advance;
    };
    // Malformed input yields U+FFFD and advances by exactly one byte whatever length the lead byte
    // promised. A loop over the string therefore always moves on, and the "A" after a broken lead
    // byte is still there to be read.
    const Case cases[] = {
        {"A", U'A', 1},
        {"\xC3\xA9", U'é', 2},
        {"\xE4\xB8\xAD", U'中', 3},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 4},
        {"\xC0\xAF", 0xFFFD, 1},          // overlong
        {"\xED\xA0\x80", 0xFFFD, 1},      // surrogate
        {"\xF4\x90\x80\x80", 0xFFFD, 1},  // past U+10FFFF
        {"\xE4\xB8", 0xFFFD, 1},          // cut short
        {"\xE4"
         "A",
         0xFFFD, 1},          // bad continuation
        {"\x80", 0xFFFD, 1},  // lone continuation
    };
    for (const auto& c : cases) {
        std::size_t i = 0;
        EXPECT_EQ(next_char(c.s, i), c.cp) << c.s;
        EXPECT_EQ(i, c.advance) << c.s;
    }
}

TEST(Text, LineWidthSumsSpansAndAlignOffsetPlacesIt) {
    const Line line(std::vector<Span>{Span("ab"), Span("中"), Span("")});
    EXPECT_EQ(line.width(), 4u);
    EXPECT_EQ(align_offset(Alignment::Left, 4, 10), 0);
    // The 7 spare columns halve to 3, so the odd one ends up on the right.
    EXPECT_EQ(align_offset(Alignment::Center, 4, 11), 3);
    EXPECT_EQ(align_offset(Alignment::Right, 4, 10), 6);
    // Content wider than the area starts at 0; the difference of 10 and 12 must not wrap around to
    // a huge offset.
    EXPECT_EQ(align_offset(Alignment::Right, 12, 10), 0);
}

}  // namespace
}  // namespace term
