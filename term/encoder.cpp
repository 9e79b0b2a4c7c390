#include "term/encoder.hpp"

#include <array>
#include <charconv>
#include <cstdint>

#include "term/escape.hpp"

namespace term {

namespace {

struct Attrs {
    Color fg{};
    Color bg{};
    std::uint8_t modifiers = mod::none;
};

void append_uint(std::string& out, unsigned v) {
    std::array<char, 10> tmp{};
    const auto res = std::to_chars(tmp.data(), tmp.data() + tmp.size(), v);
    out.append(tmp.data(), res.ptr);
}

// SGR parameters collected for one sequence, written as "ESC[a;b;cm".
class Sgr {
  public:
    explicit Sgr(std::string& out) : out_(out) {}

    void add(unsigned v) {
        out_.append(empty_ ? esc::csi : std::string_view(";"));
        empty_ = false;
        append_uint(out_, v);
    }
    void finish() {
        if (!empty_) out_.push_back('m');
    }

  private:
    std::string& out_;
    bool empty_ = true;
};

// Base codes: 30 (foreground) or 40 (background); bright colours sit 60 above.
void add_color(Sgr& sgr, const Color& c, unsigned base) {
    switch (c.kind) {
        case Color::Kind::Reset:
            sgr.add(base + 9);
            break;
        case Color::Kind::Named: {
            const unsigned n = c.r & 0x0F;
            sgr.add(n < 8 ? base + n : base + 60 + (n - 8));
            break;
        }
        case Color::Kind::Rgb:
            sgr.add(base + 8);
            sgr.add(2);
            sgr.add(c.r);
            sgr.add(c.g);
            sgr.add(c.b);
            break;
    }
}

constexpr std::array<std::pair<std::uint8_t, unsigned>, 5> kModifierCodes{{
    {mod::bold, 1},
    {mod::dim, 2},
    {mod::italic, 3},
    {mod::underline, 4},
    {mod::reversed, 7},
}};

void transition(Attrs& cur, const Cell& cell, std::string& out) {
    Sgr sgr(out);
    if ((cur.modifiers & ~cell.modifiers) != 0) {
        // Switching single modifiers off has no portable code (bold and dim
        // share one), so start over from plain.
        sgr.add(0);
        cur = Attrs{};
    }
    const auto added = static_cast<std::uint8_t>(cell.modifiers & ~cur.modifiers);
    for (const auto& [bit, code] : kModifierCodes) {
        if (added & bit) sgr.add(code);
    }
    if (!(cur.fg == cell.fg)) add_color(sgr, cell.fg, 30);
    if (!(cur.bg == cell.bg)) add_color(sgr, cell.bg, 40);
    sgr.finish();
    cur = Attrs{cell.fg, cell.bg, cell.modifiers};
}

void move_cursor(std::uint16_t x, std::uint16_t y, std::string& out) {
    out.append(esc::csi);
    append_uint(out, unsigned{y} + 1);
    out.push_back(';');
    append_uint(out, unsigned{x} + 1);
    out.push_back('H');
}

}  // namespace

void encode_updates(std::span<const CellUpdate> updates, std::string& out) {
    if (updates.empty()) return;
    out.append(esc::sync_begin);
    // Every frame ends with attributes reset, so each starts from plain.
    Attrs cur{};
    bool cursor_known = false;
    std::uint32_t cx = 0;
    std::uint32_t cy = 0;
    for (const CellUpdate& u : updates) {
        const Cell& cell = *u.cell;
        if (cell.width == 0) continue;  // painted by the wide character to its left
        if (!cursor_known || cx != u.x || cy != u.y) move_cursor(u.x, u.y, out);
        transition(cur, cell, out);
        if (cell.symbol_len == 0) {
            out.push_back(' ');
        } else {
            out.append(cell.sym());
        }
        cursor_known = true;
        cx = std::uint32_t{u.x} + (cell.width >= 2 ? 2U : 1U);
        cy = u.y;
    }
    out.append(esc::sgr_reset);
    out.append(esc::sync_end);
}

}  // namespace term
