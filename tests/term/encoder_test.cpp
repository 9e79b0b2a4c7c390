#include "term/encoder.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "term/escape.hpp"

namespace term {
namespace {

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

    Updates& add(std::uint16_t x, std::uint16_t y, Cell c) {
        cells.push_back(Placed{x, y, c});
        return *this;
    }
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
std::string framed(std::string_view body) {
    return std::string(esc::sync_begin) + std::string(body) + std::string(esc::sgr_reset) +
           std::string(esc::sync_end);
}

constexpr Color red = Color::rgb(255, 0, 0);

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
    EXPECT_EQ(out, "pre" + framed("\x1b[1;1Ha"));
}

TEST(Encoder, MovesTheCursorOnlyWhereItIsNotAlready) {
    struct Row {
        const char* name;
        Updates updates;
        std::string body;
    };
    std::vector<Row> rows;
    rows.push_back({"1-based position", Updates{}.add(4, 2, cell("a")), "\x1b[3;5Ha"});
    rows.push_back({"run on one row",
                    Updates{}.add(2, 1, cell("a")).add(3, 1, cell("b")).add(4, 1, cell("c")),
                    "\x1b[2;3Habc"});
    rows.push_back({"gap in a row", Updates{}.add(0, 0, cell("a")).add(5, 0, cell("b")),
                    "\x1b[1;1Ha\x1b[1;6Hb"});
    rows.push_back(
        {"next row", Updates{}.add(9, 0, cell("a")).add(0, 1, cell("b")), "\x1b[1;10Ha\x1b[2;1Hb"});
    rows.push_back({"wide char advances two",
                    Updates{}
                        .add(0, 0, cell("世", {}, {}, mod::none, 2))
                        .add(1, 0, cell("", {}, {}, mod::none, 0))
                        .add(2, 0, cell("x")),
                    "\x1b[1;1H世x"});
    rows.push_back({"cell after a wide char without its second half",
                    Updates{}.add(3, 0, cell("世", {}, {}, mod::none, 2)).add(5, 0, cell("x")),
                    "\x1b[1;4H世x"});
    rows.push_back({"second half alone is not painted over",
                    Updates{}.add(1, 0, cell("", {}, {}, mod::none, 0)).add(2, 0, cell("x")),
                    "\x1b[1;3Hx"});
    rows.push_back({"empty symbol paints a space", Updates{}.add(0, 0, cell("")), "\x1b[1;1H "});
    for (const auto& r : rows)
        EXPECT_EQ(r.updates.encode(), framed(r.body)) << r.name;
}

TEST(Encoder, WritesAttributesOnlyWhenTheyChange) {
    struct Row {
        const char* name;
        Updates updates;
        std::string body;
    };
    std::vector<Row> rows;
    rows.push_back({"same colour once",
                    Updates{}.add(0, 0, cell("a", red)).add(1, 0, cell("b", red)),
                    "\x1b[1;1H\x1b[38;2;255;0;0mab"});
    rows.push_back({"back to the default colour",
                    Updates{}.add(0, 0, cell("a", red)).add(1, 0, cell("b")),
                    "\x1b[1;1H\x1b[38;2;255;0;0ma\x1b[39mb"});
    rows.push_back({"background rgb then reset",
                    Updates{}.add(0, 0, cell("a", {}, Color::rgb(1, 2, 3))).add(1, 0, cell("b")),
                    "\x1b[1;1H\x1b[48;2;1;2;3ma\x1b[49mb"});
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
    rows.push_back({"removing a modifier resets and re-adds the rest",
                    Updates{}
                        .add(0, 0, cell("a", red, {}, mod::bold | mod::underline))
                        .add(1, 0, cell("b", red, {}, mod::underline)),
                    "\x1b[1;1H\x1b[1;4;38;2;255;0;0ma\x1b[0;4;38;2;255;0;0mb"});
    rows.push_back(
        {"every modifier code",
         Updates{}.add(0, 0,
                       cell("a", {}, {},
                            mod::bold | mod::dim | mod::italic | mod::underline | mod::reversed)),
         "\x1b[1;1H\x1b[1;2;3;4;7ma"});
    rows.push_back({"default cells need no attributes",
                    Updates{}.add(0, 0, cell("a")).add(1, 0, cell("b")), "\x1b[1;1Hab"});
    for (const auto& r : rows)
        EXPECT_EQ(r.updates.encode(), framed(r.body)) << r.name;
}

TEST(Encoder, NamedColoursUseTheStandardCodes) {
    struct Row {
        Named named;
        unsigned fg;
        unsigned bg;
    };
    const std::vector<Row> rows = {
        {Named::Black, 30, 40},      {Named::Red, 31, 41},       {Named::Gray, 37, 47},
        {Named::DarkGray, 90, 100},  {Named::LightRed, 91, 101}, {Named::LightBlue, 94, 104},
        {Named::LightCyan, 96, 106}, {Named::White, 97, 107},
    };
    for (const auto& r : rows) {
        const Color c = Color::named(r.named);
        EXPECT_EQ(Updates{}.add(0, 0, cell("a", c)).encode(),
                  framed("\x1b[1;1H\x1b[" + std::to_string(r.fg) + "ma"))
            << int(r.named);
        EXPECT_EQ(Updates{}.add(0, 0, cell("a", {}, c)).encode(),
                  framed("\x1b[1;1H\x1b[" + std::to_string(r.bg) + "ma"))
            << int(r.named);
    }
}

TEST(Encoder, EachCallStartsFromPlainAttributes) {
    Updates u;
    u.add(0, 0, cell("a", red));
    const std::string first = u.encode();
    EXPECT_EQ(u.encode(), first);  // the colour is set again: the last frame ended with a reset
}

}  // namespace
}  // namespace term
