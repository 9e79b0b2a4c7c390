#include "term/encoder.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <vector>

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

// A blank cell with none of the modifiers visible on it shows only its background.
bool is_blank(const Cell& cell) {
    return (cell.symbol_len == 0 || (cell.symbol_len == 1 && cell.symbol[0] == ' ')) &&
           (cell.modifiers & kVisibleOnBlank) == 0;
}

// The attributes to paint `cell` with. A blank keeps the current foreground and the
// rest of the current modifiers instead of switching them back and forth.
Attrs wanted(const Attrs& cur, const Cell& cell) {
    if (!is_blank(cell)) return Attrs{cell.fg, cell.bg, cell.modifiers};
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

unsigned digits(unsigned v) {
    return v >= 100 ? (v >= 1000 ? (v >= 10000 ? 5 : 4) : 3) : (v >= 10 ? 2 : 1);
}

// "ESC[nC", n omitted when 1.
unsigned forward_len(unsigned n) {
    return n == 1 ? 3 : 3 + digits(n);
}

void forward(unsigned n, std::string& out) {
    out.append(esc::csi);
    if (n != 1) append_uint(out, n);
    out.push_back('C');
}

// Moves from where the last cell left the cursor (`known`: there is such a cell) with
// the shortest of: an absolute position; a step forward on the same row; carriage
// return and line feed onto the next row, then a step forward. Most moves of a frame
// skip a few unchanged cells of the row, which the absolute form spends 8 bytes on.
void move_cursor(bool known, std::uint32_t cx, std::uint32_t cy, std::uint16_t x, std::uint16_t y,
                 std::string& out) {
    const unsigned absolute = 4 + digits(unsigned{y} + 1) + digits(unsigned{x} + 1);
    if (known && y == cy && x > cx && forward_len(x - cx) < absolute) {
        forward(x - cx, out);
        return;
    }
    if (known && y == cy + 1 && 2 + (x > 0 ? forward_len(x) : 0) < absolute) {
        out.append("\r\n");
        if (x > 0) forward(x, out);
        return;
    }
    out.append(esc::csi);
    append_uint(out, unsigned{y} + 1);
    out.push_back(';');
    append_uint(out, unsigned{x} + 1);
    out.push_back('H');
}

// The attributes a cell is painted with, as far as grouping is concerned: a blank
// (nothing visible but its background) records only its background.
struct StyleKey {
    std::uint32_t fg = 0;
    std::uint32_t bg = 0;
    std::uint8_t modifiers = 0;
    bool blank = false;
    bool operator==(const StyleKey&) const = default;
};

// Beyond this many styles in one frame the cells are painted in screen order.
constexpr std::size_t kMaxGroups = 64;
// Nor are repaints of most of a large screen grouped: their long runs of one style
// leave little to save, and the extra pass over every cell would be most of their cost.
constexpr std::size_t kMaxGroupedCells = 4096;

// The paint order of `updates`: cells grouped by style, groups in order of first
// appearance, screen order inside a group; a blank joins the group of the cell before
// it when it shows the same there. On a dashboard most rows cross several widgets, so
// screen order switches attributes at every border (a colour is up to 19 bytes)
// where a move between groups costs a few. Each cell is painted once either way, and
// the frame is shown whole (synchronized output), so the screen ends the same. Returns
// false, leaving `order` untouched, when screen order is as good or grouping does not pay.
bool group_by_style(std::span<const CellUpdate> updates, std::vector<std::uint32_t>& order) {
    if (updates.size() > kMaxGroupedCells) return false;
    thread_local std::vector<StyleKey> keys;
    thread_local std::vector<std::uint8_t> group;
    thread_local std::vector<std::uint32_t> start;
    keys.clear();
    group.resize(updates.size());
    std::size_t last = 0;
    for (std::size_t i = 0; i < updates.size(); ++i) {
        const Cell& cell = *updates[i].cell;
        StyleKey key;
        if (is_blank(cell)) {
            const bool fits_last = !keys.empty() && keys[last].bg == color_bits(cell.bg) &&
                                   (keys[last].modifiers & kVisibleOnBlank) == 0;
            if (fits_last) {
                group[i] = static_cast<std::uint8_t>(last);
                continue;
            }
            key = StyleKey{0, color_bits(cell.bg), 0, true};
        } else {
            key = StyleKey{color_bits(cell.fg), color_bits(cell.bg), cell.modifiers, false};
        }
        if (keys.empty() || !(keys[last] == key)) {
            std::size_t k = 0;
            while (k < keys.size() && !(keys[k] == key))
                ++k;
            if (k == keys.size()) {
                if (keys.size() == kMaxGroups) return false;
                keys.push_back(key);
            }
            last = k;
        }
        group[i] = static_cast<std::uint8_t>(last);
    }
    if (keys.size() <= 1) return false;
    start.assign(keys.size() + 1, 0);
    for (const std::uint8_t g : group)
        ++start[g + 1];
    for (std::size_t g = 1; g < start.size(); ++g)
        start[g] += start[g - 1];
    order.resize(updates.size());
    for (std::size_t i = 0; i < updates.size(); ++i)
        order[start[group[i]]++] = static_cast<std::uint32_t>(i);
    return true;
}

// Writes the cells of row `y` from `from` to `to` (exclusive) of `screen` again when
// that is shorter than stepping over them and each looks the same painted with `cur`:
// a run of blanks or of the current colour's glyphs between two changes costs a byte
// or three a cell, where a step costs three to five.
bool rewrite_gap(const Buffer& screen, const Attrs& cur, std::uint32_t from, std::uint32_t to,
                 std::uint16_t y, std::string& out) {
    const unsigned step = forward_len(to - from);
    if (to - from >= step) return false;
    unsigned bytes = 0;
    for (std::uint32_t x = from; x < to; ++x) {
        if (!screen.area().contains(static_cast<std::uint16_t>(x), y)) return false;
        const Cell& c = screen.at(static_cast<std::uint16_t>(x), y);
        if (c.width != 1 || !same(cur, wanted(cur, c))) return false;
        bytes += c.symbol_len == 0 ? 1 : c.symbol_len;
    }
    if (bytes >= step) return false;
    for (std::uint32_t x = from; x < to; ++x) {
        const Cell& c = screen.at(static_cast<std::uint16_t>(x), y);
        if (c.symbol_len == 0)
            out.push_back(' ');
        else
            out.append(c.symbol, c.symbol_len);
    }
    return true;
}

}  // namespace

void encode_updates(std::span<const CellUpdate> updates, std::string& out, const Buffer* screen) {
    if (updates.empty()) return;
    // At least a byte per cell: one reservation instead of repeated growth.
    out.reserve(out.size() + updates.size() + 64);
    out.append(esc::sync_begin);
    // Every frame ends with attributes reset, so each starts from plain.
    Attrs cur{};
    bool cursor_known = false;
    std::uint32_t cx = 0;
    std::uint32_t cy = 0;
    const auto paint = [&](const CellUpdate& u) {
        const Cell& cell = *u.cell;
        if (cell.width == 0) return;  // painted by the wide character to its left
        if (cursor_known && cy == u.y && u.x > cx && screen != nullptr &&
            rewrite_gap(*screen, cur, cx, u.x, u.y, out)) {
            cx = u.x;
        }
        if (!cursor_known || cx != u.x || cy != u.y)
            move_cursor(cursor_known, cx, cy, u.x, u.y, out);
        if (const Attrs next = wanted(cur, cell); !same(cur, next)) transition(cur, next, out);
        if (cell.symbol_len <= 1) {
            out.push_back(cell.symbol_len == 0 ? ' ' : cell.symbol[0]);
        } else {
            out.append(cell.symbol, cell.symbol_len);
        }
        cursor_known = true;
        cx = std::uint32_t{u.x} + (cell.width >= 2 ? 2U : 1U);
        cy = u.y;
    };
    thread_local std::vector<std::uint32_t> order;
    if (group_by_style(updates, order)) {
        for (const std::uint32_t i : order)
            paint(updates[i]);
    } else {
        for (const CellUpdate& u : updates)
            paint(u);
    }
    out.append(esc::sgr_reset);
    out.append(esc::sync_end);
}

}  // namespace term
