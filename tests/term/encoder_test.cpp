/*
 * Pins down the exact bytes that encode_updates appends for a list of changed cells, then checks
 * that such bytes, played back, give the right picture. The table tests build cells with Updates,
 * encode them and compare the result with a hand-written body wrapped by framed_body, so a change
 * in cursor moves, attribute codes or paint order shows up as a byte difference. The last test has
 * no fixed bytes: it feeds the diffs of random frames to ScreenModel, a small terminal whose
 * cursor, attributes and cells persist from frame to frame, and compares its cells with the Buffer
 * that was encoded.
 */
#include "term/encoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "term/escape.hpp"
#include "term/text.hpp"

namespace term {
namespace {

// The width is passed by hand and not measured from the symbol, so a wide glyph needs 2 here and
// its second half is a separate cell with an empty symbol and width 0. The symbol must fit in
// Cell's own storage, because the copy takes its length from sym alone.
Cell cell(std::string_view sym, Color fg = {}, Color bg = {}, std::uint8_t mods = mod::none,
          std::uint8_t width = 1) {
    Cell c;
    std::memcpy(c.symbol, sym.data(), sym.size());
    c.symbol_len = static_cast<std::uint8_t>(sym.size());
    c.width = width;
    c.fg = fg;
    c.bg = bg;
    c.modifiers = mods;
    return c;
}

// Cells at positions; the update list pointing at them is built when encoding.
struct Updates {
    struct Placed {
        std::uint16_t x;
        std::uint16_t y;
        Cell cell;
    };
    std::vector<Placed> cells;

    // Returning a reference lets a row be written as one chain on a temporary. The result is an
    // lvalue, so BodyRow copies the Updates before the temporary dies.
    Updates& add(std::uint16_t x, std::uint16_t y, Cell c) {
        cells.push_back(Placed{x, y, c});
        return *this;
    }
    // The entries point into cells, so a list is valid only while this object lives and no further
    // add makes the vector reallocate.
    std::vector<CellUpdate> list() const {
        std::vector<CellUpdate> l;
        for (const auto& p : cells)
            l.push_back(CellUpdate{p.x, p.y, &p.cell});
        return l;
    }
    std::string encode() const {
        std::string out;
        encode_updates(list(), out);
        return out;
    }
};

// What one frame looks like around its body.
std::string framed_body(std::string_view body) {
    // The attribute reset comes after the body and before the end marker, so a frame that sets a
    // colour needs no closing code of its own in the expected body.
    return std::string(esc::sync_begin) + std::string(body) + std::string(esc::sgr_reset) +
           std::string(esc::sync_end);
}

constexpr Color rgb_red = Color::rgb(255, 0, 0);

// One table row: cells to paint and the frame body they must encode to.
struct BodyRow {
    const char* name;
    Updates updates;
    std::string body;
};

void expect_bodies(const std::vector<BodyRow>& rows) {
    // A mismatch does not stop the loop, so one run reports each failing row by its name.
    for (const auto& r : rows)
        EXPECT_EQ(r.updates.encode(), framed_body(r.body)) << r.name;
}

// With no updates, not even the frame markers or the reset may be added.
TEST(Encoder, NothingToPaintWritesNothing) {
    std::string out = "kept";
    encode_updates({}, out);
    EXPECT_EQ(out, "kept");
}

TEST(Encoder, AppendsToOutput) {
    std::string out = "pre";
    Updates u;
    u.add(0, 0, cell("a"));
    encode_updates(u.list(), out);
    EXPECT_EQ(out, "pre" + framed_body("\x1b[1;1Ha"));
}

TEST(Encoder, MovesTheCursorOnlyWhereItIsNotAlready) {
    std::vector<BodyRow> rows;
    // Cells count from 0 with x first, the escape counts from 1 with the row first: x 4, y 2
    // becomes row 3, column 5.
    rows.push_back({"1-based position", Updates{}.add(4, 2, cell("a")), "\x1b[3;5Ha"});
    rows.push_back({"run on one row",
                    Updates{}.add(2, 1, cell("a")).add(3, 1, cell("b")).add(4, 1, cell("c")),
                    "\x1b[2;3Habc"});
    // Painting a at column 0 leaves the cursor at column 1, so reaching column 5 takes a step of
    // 4.
    rows.push_back({"gap in a row steps forward",
                    Updates{}.add(0, 0, cell("a")).add(5, 0, cell("b")), "\x1b[1;1Ha\x1b[4Cb"});
    // A step of one leaves out the count, which saves a byte.
    rows.push_back({"one cell skipped", Updates{}.add(0, 0, cell("a")).add(2, 0, cell("b")),
                    "\x1b[1;1Ha\x1b[Cb"});
    rows.push_back({"back along the row: absolute",
                    Updates{}.add(5, 0, cell("a")).add(2, 0, cell("b")), "\x1b[1;6Ha\x1b[1;3Hb"});
    rows.push_back({"start of the next row: return and line feed",
                    Updates{}.add(9, 0, cell("a")).add(0, 1, cell("b")), "\x1b[1;10Ha\r\nb"});
    // Return, line feed and a step of 4 take 2 + 4 = 6 bytes, while the absolute move to row 11,
    // column 5 takes 7.
    rows.push_back({"into the next row when shorter than absolute",
                    Updates{}.add(39, 9, cell("a")).add(4, 10, cell("b")),
                    "\x1b[10;40Ha\r\n\x1b[4Cb"});
    // Both ways cost 8 bytes here: return, line feed and a step of 150, or the absolute move. The
    // expected body shows that a tie goes to the absolute one.
    rows.push_back({"far into the next row: absolute",
                    Updates{}.add(0, 0, cell("a")).add(150, 1, cell("b")),
                    "\x1b[1;1Ha\x1b[2;151Hb"});
    // Return and line feed are expected for the row directly below, not for rows further down.
    rows.push_back({"two rows down: absolute", Updates{}.add(0, 0, cell("a")).add(0, 2, cell("b")),
                    "\x1b[1;1Ha\x1b[3;1Hb"});
    // The step takes 6 bytes against 8 for an absolute move to column 151, so distance alone does
    // not rule it out.
    rows.push_back({"far along a row still steps forward",
                    Updates{}.add(0, 0, cell("a")).add(150, 0, cell("b")), "\x1b[1;1Ha\x1b[149Cb"});
    // The cell of width 0 produces no bytes and no move: the glyph has already carried the cursor
    // from column 0 to 2, where x belongs.
    rows.push_back({"wide char advances two",
                    Updates{}
                        .add(0, 0, cell("世", {}, {}, mod::none, 2))
                        .add(1, 0, cell("", {}, {}, mod::none, 0))
                        .add(2, 0, cell("x")),
                    "\x1b[1;1H世x"});
    // The cursor position has to follow from the glyph's width, 3 + 2 = 5, and not from the number
    // of updates seen; otherwise a needless move would appear before x.
    rows.push_back({"cell after a wide char without its second half",
                    Updates{}.add(3, 0, cell("世", {}, {}, mod::none, 2)).add(5, 0, cell("x")),
                    "\x1b[1;4H世x"});
    // The lone half is skipped before any positioning, so the first move goes straight to x in
    // column 3.
    rows.push_back({"second half alone is not painted over",
                    Updates{}.add(1, 0, cell("", {}, {}, mod::none, 0)).add(2, 0, cell("x")),
                    "\x1b[1;3Hx"});
    rows.push_back({"empty symbol paints a space", Updates{}.add(0, 0, cell("")), "\x1b[1;1H "});
    expect_bodies(rows);
}

TEST(Encoder, WritesAttributesOnlyWhenTheyChange) {
    std::vector<BodyRow> rows;
    rows.push_back({"same colour once",
                    Updates{}.add(0, 0, cell("a", rgb_red)).add(1, 0, cell("b", rgb_red)),
                    "\x1b[1;1H\x1b[38;2;255;0;0mab"});
    // Code 39 restores the default foreground alone. A full reset would also drop a background or
    // modifiers that are still wanted.
    rows.push_back({"back to the default colour",
                    Updates{}.add(0, 0, cell("a", rgb_red)).add(1, 0, cell("b")),
                    "\x1b[1;1H\x1b[38;2;255;0;0ma\x1b[39mb"});
    rows.push_back({"background rgb then reset",
                    Updates{}.add(0, 0, cell("a", {}, Color::rgb(1, 2, 3))).add(1, 0, cell("b")),
                    "\x1b[1;1H\x1b[48;2;1;2;3ma\x1b[49mb"});
    // The order inside a sequence is fixed as modifiers, foreground, background; the comparison is
    // by bytes, so another order fails even if it looks the same on a terminal.
    rows.push_back(
        {"modifiers, fg and bg in one sequence",
         Updates{}.add(0, 0,
                       cell("a", Color::named(Named::Red), Color::named(Named::Green), mod::bold)),
         "\x1b[1;1H\x1b[1;31;42ma"});
    rows.push_back({"adding a modifier adds only it",
                    Updates{}
                        .add(0, 0, cell("a", {}, {}, mod::bold))
                        .add(1, 0, cell("b", {}, {}, mod::bold | mod::underline)),
                    "\x1b[1;1H\x1b[1ma\x1b[4mb"});
    // Underline and red are still in force after code 22, so neither is sent again for b.
    rows.push_back({"removing a modifier switches off only it and keeps the colours",
                    Updates{}
                        .add(0, 0, cell("a", rgb_red, {}, mod::bold | mod::underline))
                        .add(1, 0, cell("b", rgb_red, {}, mod::underline)),
                    "\x1b[1;1H\x1b[1;4;38;2;255;0;0ma\x1b[22mb"});
    // There is no code that ends bold alone. Going from bold and dim to dim therefore needs 22,
    // which ends both, followed by 2 in the same sequence.
    rows.push_back({"normal intensity clears bold and dim, so dim comes back",
                    Updates{}
                        .add(0, 0, cell("a", {}, {}, mod::bold | mod::dim))
                        .add(1, 0, cell("b", {}, {}, mod::dim)),
                    "\x1b[1;1H\x1b[1;2ma\x1b[22;2mb"});
    rows.push_back({"italic, underline and reverse have their own off codes",
                    Updates{}
                        .add(0, 0, cell("a", {}, {}, mod::italic | mod::underline | mod::reversed))
                        .add(1, 0, cell("b")),
                    "\x1b[1;1H\x1b[3;4;7ma\x1b[23;24;27mb"});
    rows.push_back(
        {"every modifier code",
         Updates{}.add(0, 0,
                       cell("a", {}, {},
                            mod::bold | mod::dim | mod::italic | mod::underline | mod::reversed)),
         "\x1b[1;1H\x1b[1;2;3;4;7ma"});
    rows.push_back({"default cells need no attributes",
                    Updates{}.add(0, 0, cell("a")).add(1, 0, cell("b")), "\x1b[1;1Hab"});
    expect_bodies(rows);
}

// A blank shows nothing of its foreground, bold, dim or italic: it takes its
// background and leaves the rest as it is.
TEST(Encoder, BlanksKeepTheForegroundTheyCannotShow) {
    constexpr Color blue = Color::rgb(0, 0, 255);
    std::vector<BodyRow> rows;
    // Neither blank, one a space and one an empty symbol, asks for bold or red to be switched off,
    // so b finds both still set and needs no codes.
    rows.push_back({"padding between two red words",
                    Updates{}
                        .add(0, 0, cell("a", rgb_red, {}, mod::bold))
                        .add(1, 0, cell(" "))
                        .add(2, 0, cell("", {}, {}))
                        .add(3, 0, cell("b", rgb_red, {}, mod::bold)),
                    "\x1b[1;1H\x1b[1;38;2;255;0;0ma  b"});
    rows.push_back({"the background still changes",
                    Updates{}.add(0, 0, cell("a", rgb_red)).add(1, 0, cell(" ", {}, blue)),
                    "\x1b[1;1H\x1b[38;2;255;0;0ma\x1b[48;2;0;0;255m "});
    // The encoder has to remember what the terminal was last told, not what the last cell asked
    // for. The blank wanted the default colour but sent nothing, so b must still send 39.
    rows.push_back(
        {"the next glyph gets its own colour",
         Updates{}.add(0, 0, cell("a", rgb_red)).add(1, 0, cell(" ")).add(2, 0, cell("b")),
         "\x1b[1;1H\x1b[38;2;255;0;0ma \x1b[39mb"});
    // Reversing swaps the two colours, so the foreground fills the blank and has to be sent.
    rows.push_back({"a reversed blank shows its foreground",
                    Updates{}.add(0, 0, cell(" ", rgb_red, {}, mod::reversed)),
                    "\x1b[1;1H\x1b[7;38;2;255;0;0m "});
    rows.push_back(
        {"an underlined blank shows its foreground",
         Updates{}.add(0, 0, cell("a")).add(1, 0, cell(" ", rgb_red, {}, mod::underline)),
         "\x1b[1;1Ha\x1b[4;38;2;255;0;0m "});
    // A reverse left on would fill the blank with the foreground colour, so this modifier cannot
    // be left as it is.
    rows.push_back({"reverse is switched off for a plain blank",
                    Updates{}.add(0, 0, cell("a", {}, {}, mod::reversed)).add(1, 0, cell(" ")),
                    "\x1b[1;1H\x1b[7ma\x1b[27m "});
    expect_bodies(rows);
}

TEST(Encoder, NamedColoursUseTheStandardCodes) {
    struct Row {
        Named named;
        unsigned fg;
        unsigned bg;
    };
    // A background code is its foreground code plus 10, and the bright colours start at 90 and 100
    // instead of 30 and 40. The rows take samples from both ranges.
    const std::vector<Row> rows = {
        {Named::Black, 30, 40},      {Named::Red, 31, 41},       {Named::Gray, 37, 47},
        {Named::DarkGray, 90, 100},  {Named::LightRed, 91, 101}, {Named::LightBlue, 94, 104},
        {Named::LightCyan, 96, 106}, {Named::White, 97, 107},
    };
    for (const auto& r : rows) {
        const Color c = Color::named(r.named);
        EXPECT_EQ(Updates{}.add(0, 0, cell("a", c)).encode(),
                  framed_body("\x1b[1;1H\x1b[" + std::to_string(r.fg) + "ma"))
            << int(r.named);
        EXPECT_EQ(Updates{}.add(0, 0, cell("a", {}, c)).encode(),
                  framed_body("\x1b[1;1H\x1b[" + std::to_string(r.bg) + "ma"))
            << int(r.named);
    }
}

TEST(Encoder, PaintsCellsOfOneStyleTogether) {
    constexpr Color blue = Color::rgb(0, 0, 255);
    std::vector<BodyRow> rows;
    // Red comes first as a whole, a then c, and blue follows, so each colour is sent once instead
    // of twice. The move from b to d costs 6 bytes either way, and the tie again goes to the
    // absolute move.
    rows.push_back({"two widgets side by side on two rows",
                    Updates{}
                        .add(0, 0, cell("a", rgb_red))
                        .add(5, 0, cell("b", blue))
                        .add(0, 1, cell("c", rgb_red))
                        .add(5, 1, cell("d", blue)),
                    "\x1b[1;1H\x1b[38;2;255;0;0ma\r\nc"
                    "\x1b[1;6H\x1b[38;2;0;0;255mb\x1b[2;6Hd"});
    // The blank's own default foreground does not make it a separate style. It is written along
    // with a, then one step passes over column 2 to reach the red c, and the cursor comes back for
    // b.
    rows.push_back({"a blank rides with the cell before it",
                    Updates{}
                        .add(0, 0, cell("a", rgb_red))
                        .add(1, 0, cell(" "))
                        .add(2, 0, cell("b", blue))
                        .add(3, 0, cell("c", rgb_red)),
                    "\x1b[1;1H\x1b[38;2;255;0;0ma \x1b[Cc\x1b[1;3H\x1b[38;2;0;0;255mb"});
    // The 65 cells differ in their red component, giving 65 styles. The expected body keeps them
    // left to right, with a colour code before each glyph and no cursor move after the first.
    Updates many;
    std::string screen_order = "\x1b[1;1H";
    for (std::uint16_t i = 0; i < 65; ++i) {
        const Color c = Color::rgb(static_cast<std::uint8_t>(i), 0, 0);
        many.add(i, 0, cell(i % 2 == 0 ? "x" : "y", c));
        screen_order += "\x1b[38;2;" + std::to_string(i) + ";0;0m" + (i % 2 == 0 ? "x" : "y");
    }
    rows.push_back({"too many styles: screen order", many, screen_order});
    expect_bodies(rows);
}

// Short gaps between two changed cells of a row are written again from the screen
// when that is shorter than a step and looks the same with the current attributes.
TEST(Encoder, RewritesShortGapsThatLookTheSame) {
    struct Row {
        const char* name;
        const char* text;  // row 0 of the screen; its first and last cells changed
        Style gap_style;   // style of the cells between them
        std::string body;
    };
    // The choice is by bytes: three letters cost 3 against 4 for a step, so they are written
    // again; four letters cost 4 against 4 and are stepped over; two Braille glyphs cost 6 against
    // 4. The wide character would take 3 bytes against 4, yet the step is expected, so wide glyphs
    // in a gap are not rewritten.
    const Row rows[] = {
        {"one blank", "a b", {}, "\x1b[1;1Ha b"},
        {"three letters", "axyzb", {}, "\x1b[1;1Haxyzb"},
        {"four letters: a step is as short", "awxyzb", {}, "\x1b[1;1Ha\x1b[4Cb"},
        {"two Braille glyphs: a step is shorter", "a⣿⣿b", {}, "\x1b[1;1Ha\x1b[2Cb"},
        {"another colour", "axb", fg(rgb_red), "\x1b[1;1Ha\x1b[Cb"},
        {"a blank in another colour still looks the same", "a b", fg(rgb_red), "\x1b[1;1Ha b"},
        {"a blank on another background", "a b", Style{}.with_bg(rgb_red), "\x1b[1;1Ha\x1b[Cb"},
        {"a wide character", "a世b", {}, "\x1b[1;1Ha\x1b[2Cb"},
    };
    for (const auto& r : rows) {
        Buffer screen(Rect{0, 0, 10, 1});
        screen.set_string(0, 0, r.text, Style{});
        // The last column comes from the display width, not the byte count: the Braille row has 8
        // bytes but 4 columns, so its last cell is column 3.
        const std::uint16_t last = static_cast<std::uint16_t>(display_width(r.text) - 1);
        // Restyling starts at column 1 and covers last - 1 cells, which leaves both changed cells
        // in the default style.
        screen.set_style(Rect{1, 0, static_cast<std::uint16_t>(last - 1), 1}, r.gap_style);
        const std::vector<CellUpdate> updates = {CellUpdate{0, 0, &screen.at(0, 0)},
                                                 CellUpdate{last, 0, &screen.at(last, 0)}};
        std::string out;
        // The third argument lets the encoder read the unchanged cells between the updates; the
        // list itself holds only the two ends.
        encode_updates(updates, out, &screen);
        EXPECT_EQ(out, framed_body(r.body)) << r.name;
    }
}

TEST(Encoder, EachCallStartsFromPlainAttributes) {
    Updates u;
    u.add(0, 0, cell("a", rgb_red));
    const std::string first = u.encode();
    EXPECT_EQ(u.encode(), first);  // the colour is set again: the last frame ended with a reset
}

// The subset of a terminal the encoder relies on: cursor positioning, SGR,
// synchronized-output markers and printable text.
class ScreenModel {
  public:
    // The defaults describe an untouched screen: a space in default colours without modifiers.
    struct Seen {
        std::string sym = " ";
        Color fg{};
        Color bg{};
        std::uint8_t mods = mod::none;
    };

    ScreenModel(std::uint16_t w, std::uint16_t h) : w_(w), cells_(std::size_t{w} * h) {}

    // Consumes one control byte, one escape sequence or one grapheme per turn. Cursor and
    // attributes stay in the object afterwards, so a frame that relied on the wrong starting state
    // would paint wrongly here. It returns void because the ASSERT macros need that.
    void feed(std::string_view s) {
        for (std::size_t i = 0; i < s.size();) {
            if (s[i] == '\r') {
                x_ = 0;
                ++i;
                continue;
            }
            if (s[i] == '\n') {
                // A line feed keeps the column, so reaching the start of a row depends on the
                // return sent with it.
                ++y_;
                ++i;
                continue;
            }
            if (s[i] != '\x1b') {
                // The loop depends on next_grapheme moving i past the text it returns, since
                // nothing else advances it in this branch.
                const Grapheme g = next_grapheme(s, i);
                put(std::string(g.text), g.width);
                continue;
            }
            ASSERT_EQ(s.at(i + 1), '[');
            std::size_t end = i + 2;
            // A byte from 0x40 to 0x7E ends the sequence. If a sequence is cut off, at() throws
            // instead of reading past the end.
            while (!(s.at(end) >= 0x40 && s.at(end) <= 0x7E))
                ++end;
            const std::string params(s.substr(i + 2, end - i - 2));
            const char final = s[end];
            i = end + 1;
            if (!params.empty() && params[0] == '?') continue;  // synchronized output
            std::vector<unsigned> p;
            // The bound is <= so that empty parameters still yield one 0, which the C branch below
            // turns into a step of 1. For "3;5" the turns start at k = 0 and k = 2, and k = 4 ends
            // the loop with 3 and 5 stored.
            for (std::size_t k = 0; k <= params.size();) {
                const std::size_t semi = std::min(params.find(';', k), params.size());
                p.push_back(
                    semi == k ? 0 : static_cast<unsigned>(std::stoul(params.substr(k, semi - k))));
                k = semi + 1;
            }
            if (final == 'H') {
                y_ = p.at(0) - 1;
                x_ = p.at(1) - 1;
            } else if (final == 'C') {
                // The cursor stops at the last column, so a step that is too long puts the next
                // glyph there instead of in the next row.
                x_ = std::min<std::size_t>(x_ + std::max(p.at(0), 1u), w_ - 1);
            } else {
                ASSERT_EQ(final, 'm') << params;
                sgr(p);
            }
        }
    }
    const Seen& at(std::uint16_t x, std::uint16_t y) const {
        return cells_.at(std::size_t{y} * w_ + x);
    }

  private:
    // Decodes a colour whose first code is at k, with base 30 for the foreground and 40 for the
    // background. Base + 9 gives the default colour.
    static Color named_or_rgb(const std::vector<unsigned>& p, std::size_t& k, unsigned base) {
        const unsigned c = p[k];
        if (c == base + 8) {
            // Leaves k on the blue component so that the caller's ++k lands on the next code. In
            // 1;38;2;255;0;0 the colour starts at k = 1, k becomes 5, and the components are read
            // from 3, 4 and 5.
            k += 4;
            return Color::rgb(static_cast<std::uint8_t>(p.at(k - 2)),
                              static_cast<std::uint8_t>(p.at(k - 1)),
                              static_cast<std::uint8_t>(p.at(k)));
        }
        if (c == base + 9) return Color{};
        // Bright codes continue after the eight plain ones: 91 with base 30 gives 9, as does 101
        // with base 40. The cast relies on Named being numbered in that order.
        const unsigned n = c >= base + 60 ? c - base - 60 + 8 : c - base;
        return Color::named(static_cast<Named>(n));
    }

    // Applies the codes from left to right, so 22;2 ends with dim on while 2;22 would end with it
    // off.
    void sgr(const std::vector<unsigned>& p) {
        for (std::size_t k = 0; k < p.size(); ++k) {
            const unsigned c = p[k];
            switch (c) {
                case 0:
                    pen_ = Seen{};
                    break;
                case 1:
                    pen_.mods |= mod::bold;
                    break;
                case 2:
                    pen_.mods |= mod::dim;
                    break;
                case 3:
                    pen_.mods |= mod::italic;
                    break;
                case 4:
                    pen_.mods |= mod::underline;
                    break;
                case 7:
                    pen_.mods |= mod::reversed;
                    break;
                case 22:
                    pen_.mods &= static_cast<std::uint8_t>(~(mod::bold | mod::dim));
                    break;
                case 23:
                    pen_.mods &= static_cast<std::uint8_t>(~mod::italic);
                    break;
                case 24:
                    pen_.mods &= static_cast<std::uint8_t>(~mod::underline);
                    break;
                case 27:
                    pen_.mods &= static_cast<std::uint8_t>(~mod::reversed);
                    break;
                default:
                    if ((c >= 30 && c <= 39) || (c >= 90 && c <= 97)) {
                        pen_.fg = named_or_rgb(p, k, 30);
                    } else if ((c >= 40 && c <= 49) || (c >= 100 && c <= 107)) {
                        pen_.bg = named_or_rgb(p, k, 40);
                    } else {
                        // An unknown code is recorded as a failure instead of being ignored, so
                        // the encoder cannot begin to use codes this model does not understand.
                        ADD_FAILURE() << "unexpected SGR code " << c;
                    }
            }
        }
    }

    // Overwriting one half of a wide glyph leaves the other half untouched, so the updates have to
    // cover that cell too or the comparison will find the leftover.
    void put(std::string sym, std::size_t width) {
        Seen& c = cells_.at(y_ * w_ + x_);
        c = pen_;
        c.sym = std::move(sym);
        if (width == 2) {
            cells_.at(y_ * w_ + x_ + 1) = pen_;
            cells_.at(y_ * w_ + x_ + 1).sym = "";
        }
        // There is no wrapping: after a glyph in the last column x_ equals w_ until a return or a
        // cursor move changes it.
        x_ += width;
    }

    std::size_t w_;
    std::vector<Seen> cells_;
    // Attributes in force for the next glyph. Its symbol never reaches a cell, because put
    // replaces it.
    Seen pen_{};
    std::size_t x_ = 0;
    std::size_t y_ = 0;
};

// What a viewer can tell apart: a blank that is neither underlined nor reversed
// shows only its background.
void expect_looks_like(const ScreenModel& screen, const Buffer& buf, int trial) {
    const Rect a = buf.area();
    for (std::uint16_t y = 0; y < a.height; ++y) {
        for (std::uint16_t x = 0; x < a.width; ++x) {
            const Cell& want = buf.at(x, y);
            // The second half of a wide glyph is judged through its first half, so nothing is
            // compared here.
            if (want.width == 0) continue;
            const auto& got = screen.at(x, y);
            const std::string sym = want.symbol_len == 0 ? " " : std::string(want.sym());
            const auto where = ::testing::Message() << "trial " << trial << " at " << x << "," << y;
            EXPECT_EQ(got.sym, sym) << where;
            EXPECT_EQ(got.bg, want.bg) << where;
            constexpr std::uint8_t visible_on_blank = mod::underline | mod::reversed;
            if (sym == " " && (want.modifiers & visible_on_blank) == 0) {
                // Underline and reverse must still be off, as they would show. Foreground, bold,
                // dim and italic go unchecked because the encoder may leave them from an earlier
                // cell.
                EXPECT_EQ(got.mods & visible_on_blank, 0) << where;
            } else {
                EXPECT_EQ(got.fg, want.fg) << where;
                EXPECT_EQ(got.mods, want.modifiers) << where;
            }
        }
    }
}

// Frame after frame of random cells, each painted from the difference to the
// last, must leave the screen looking like the frame; with the frame at hand, the
// encoder may also write short gaps again.
TEST(Encoder, DiffsPaintedInTurnShowEachFrame) {
    constexpr Rect area{0, 0, 12, 4};
    // The space is listed twice to make blanks, which have the loosest rules, come up in about two
    // picks of seven.
    const std::vector<std::string> symbols = {" ", " ", "a", "b", "█", "世", "⡇"};
    const std::vector<Color> colours = {Color{}, rgb_red, Color::named(Named::Blue),
                                        Color::named(Named::LightGreen), Color::rgb(1, 2, 3)};
    for (const bool with_screen : {false, true}) {
        // Seeding inside the loop gives both runs the same frames, so they differ only in whether
        // the encoder can see the screen.
        std::mt19937 rng(7);
        const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
        ScreenModel screen(area.width, area.height);
        Buffer prev;
        Buffer next(area);
        for (int trial = 0; trial < 300; ++trial) {
            for (std::uint16_t y = 0; y < area.height; ++y) {
                for (std::uint16_t x = 0; x < area.width; ++x) {
                    // The first frame fills the whole area; after that about one cell in three is
                    // drawn anew, which leaves gaps of varying length for the encoder to cross.
                    if (trial > 0 && pick(3) != 0) continue;  // most cells keep what they had
                    const auto mods = static_cast<std::uint8_t>(pick(4) == 0 ? pick(32) : 0);
                    Style style = Style{}
                                      .with_fg(colours[pick(colours.size())])
                                      .with_bg(colours[pick(colours.size())]);
                    style.add = mods;
                    // Removing the modifiers that were not picked keeps a redrawn cell from
                    // holding on to those of an earlier frame.
                    style.remove = static_cast<std::uint8_t>(~mods);
                    next.set_string(x, y, symbols[pick(symbols.size())], style);
                }
            }
            std::string out;
            encode_updates(diff(prev, next), out, with_screen ? &next : nullptr);
            screen.feed(out);
            expect_looks_like(screen, next, trial);
            // Later frames build on this screen, so one wrong cell would be reported again and
            // again. The check also catches an ASSERT inside feed, which leaves only that
            // function.
            if (::testing::Test::HasFailure()) return;
            prev = next;
        }
    }
}

}  // namespace
}  // namespace term
