#include "term/encoder.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "term/escape.hpp"

namespace term {

namespace {

struct Attrs {
    Color fg{};
    Color bg{};
    std::uint8_t modifiers = mod::none;
};

static_assert(sizeof(Color) == 4);
std::uint32_t color_bits(const Color& c) {
    std::uint32_t v = 0;
    std::memcpy(&v, &c, sizeof v);
    return v;
}

// Most cells carry the attributes of the cell before them; this check decides
// that in a few instructions, where a full transition takes over a hundred.
bool same(const Attrs& a, const Attrs& b) {
    return color_bits(a.fg) == color_bits(b.fg) && color_bits(a.bg) == color_bits(b.bg) &&
           a.modifiers == b.modifiers;
}

void append_uint(std::string& out, unsigned v) {
    std::array<char, 10> tmp{};
    const auto res = std::to_chars(tmp.data(), tmp.data() + tmp.size(), v);
    out.append(tmp.data(), res.ptr);
}

// SGR parameters collected for one sequence, written as "ESC[a;b;cm". Built on
// the stack and appended once: a repaint writes hundreds of these.
class Sgr {
  public:
    explicit Sgr(std::string& out) : out_(out) {}

    // Parameters are at most 255 (colour components and codes up to 107).
    void add(unsigned v) {
        if (n_ == 0) {
            buf_[n_++] = '\x1b';
            buf_[n_++] = '[';
        } else {
            buf_[n_++] = ';';
        }
        if (v >= 100) buf_[n_++] = static_cast<char>('0' + v / 100 % 10);
        if (v >= 10) buf_[n_++] = static_cast<char>('0' + v / 10 % 10);
        buf_[n_++] = static_cast<char>('0' + v % 10);
    }
    void finish() {
        if (n_ == 0) return;
        buf_[n_++] = 'm';
        out_.append(buf_.data(), n_);
    }

  private:
    std::string& out_;
    // The longest: "ESC[" 22;23;24;27 1;2;3;4;7 and two RGB colours, then 'm'.
    std::array<char, 80> buf_;
    std::size_t n_ = 0;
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

// Modifier bits with their codes to switch them on and off. Bold and dim are
// both switched off by 22 (normal intensity).
struct ModifierCode {
    std::uint8_t bit;
    unsigned on;
    unsigned off;
};
constexpr std::array<ModifierCode, 5> kModifierCodes{{
    {mod::bold, 1, 22},
    {mod::dim, 2, 22},
    {mod::italic, 3, 23},
    {mod::underline, 4, 24},
    {mod::reversed, 7, 27},
}};

constexpr std::uint8_t kIntensity = mod::bold | mod::dim;
// The modifiers that show on a blank cell; the others only change glyphs.
constexpr std::uint8_t kVisibleOnBlank = mod::underline | mod::reversed;

// The attributes to paint `cell` with. A blank cell shows only its background
// and the modifiers visible on it, so it keeps the current foreground and the
// rest of the current modifiers instead of switching them back and forth.
Attrs wanted(const Attrs& cur, const Cell& cell) {
    const bool blank = cell.symbol_len == 0 || (cell.symbol_len == 1 && cell.symbol[0] == ' ');
    if (!blank || (cell.modifiers & kVisibleOnBlank) != 0)
        return Attrs{cell.fg, cell.bg, cell.modifiers};
    return Attrs{cur.fg, cell.bg, static_cast<std::uint8_t>(cur.modifiers & ~kVisibleOnBlank)};
}

void transition(Attrs& cur, const Attrs& next, std::string& out) {
    Sgr sgr(out);
    if (cur.modifiers != next.modifiers) {
        auto removed = static_cast<std::uint8_t>(cur.modifiers & ~next.modifiers);
        std::uint8_t have = cur.modifiers;
        // Switched off one by one rather than by a reset, which would also drop
        // both colours and cost them again in full.
        if (removed & kIntensity) {
            sgr.add(22);
            have &= static_cast<std::uint8_t>(~kIntensity);
            removed &= static_cast<std::uint8_t>(~kIntensity);
        }
        for (const auto& m : kModifierCodes) {
            if (removed & m.bit) sgr.add(m.off);
        }
        have &= next.modifiers;
        const auto added = static_cast<std::uint8_t>(next.modifiers & ~have);
        for (const auto& m : kModifierCodes) {
            if (added & m.bit) sgr.add(m.on);
        }
    }
    if (color_bits(cur.fg) != color_bits(next.fg)) add_color(sgr, next.fg, 30);
    if (color_bits(cur.bg) != color_bits(next.bg)) add_color(sgr, next.bg, 40);
    sgr.finish();
    cur = next;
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
    // At least a byte per cell: one reservation instead of repeated growth.
    out.reserve(out.size() + updates.size() + 64);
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
        if (const Attrs next = wanted(cur, cell); !same(cur, next)) transition(cur, next, out);
        if (cell.symbol_len <= 1) {
            out.push_back(cell.symbol_len == 0 ? ' ' : cell.symbol[0]);
        } else {
            out.append(cell.symbol, cell.symbol_len);
        }
        cursor_known = true;
        cx = std::uint32_t{u.x} + (cell.width >= 2 ? 2U : 1U);
        cy = u.y;
    }
    out.append(esc::sgr_reset);
    out.append(esc::sync_end);
}

}  // namespace term
