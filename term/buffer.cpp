#include "term/buffer.hpp"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace term {

namespace {

constexpr std::string_view replacement_char = "\xEF\xBF\xBD";

void blank(Cell& c) {
    c.set_symbol(" ", 1);
}

// The row must lie at or below the top of the area, or the subtraction goes negative. With the
// area at y = 2 and 80 wide, row 5 starts at index 240.
std::size_t row_start(const Rect& a, std::uint16_t y) {
    return static_cast<std::size_t>(y - a.y) * a.width;
}

// Copies `c` into n cells. Doubling memcpy: a plain per-cell loop makes
// overlapping unaligned stores at the 28-byte stride and runs many times slower.
void fill_cells(Cell* dst, std::size_t n, const Cell& c) {
    if (n == 0) return;
    dst[0] = c;
    for (std::size_t done = 1; done < n;) {
        // Each copy is at most as long as the part already filled, so source and target never
        // overlap, as memcpy requires. For n = 10 the first cell is followed by copies of 1, 2, 4
        // and 2 cells.
        const std::size_t k = std::min(done, n - done);
        std::memcpy(static_cast<void*>(dst + done), dst, k * sizeof(Cell));
        done += k;
    }
}

// Before cells [first, last] of a row are overwritten, a wide character that
// straddles either end loses its other half too, so no torn glyph is left.
void release_wide_edges(Cell* row, std::size_t width, std::size_t first, std::size_t last) {
    // If a wide character sits on columns 4 and 5 and only column 5 is overwritten, column 4
    // becomes a space. Pairs wholly inside the range need no care, since both halves are replaced.
    if (row[first].width == 0 && first > 0 && row[first - 1].width == 2) blank(row[first - 1]);
    if (row[last].width == 2 && last + 1 < width && row[last + 1].width == 0) blank(row[last + 1]);
}

// Puts a one-column symbol of at most Cell::max_symbol bytes into row[cx].
void put_narrow(Cell* row, std::size_t width, std::size_t cx, std::string_view symbol,
                const Style& style) {
    Cell& c = row[cx];
    if (c.width != 1) release_wide_edges(row, width, cx, cx);
    // Clearing the whole symbol first matters to diff: bytes left from a longer symbol would make
    // two cells that look alike compare as different.
    std::memset(c.symbol, 0, Cell::max_symbol);
    std::memcpy(c.symbol, symbol.data(), symbol.size());
    c.symbol_len = static_cast<std::uint8_t>(symbol.size());
    c.width = 1;
    c.set_style(style);
}

}  // namespace

Buffer::Buffer(Rect area) : area_(area), cells_(area.area()) {}

Cell& Buffer::at(std::uint16_t x, std::uint16_t y) {
    // Checked only where assertions are enabled, so callers must keep the position inside the
    // area.
    assert(area_.contains(x, y));
    return cells_[row_start(area_, y) + (x - area_.x)];
}

const Cell& Buffer::at(std::uint16_t x, std::uint16_t y) const {
    assert(area_.contains(x, y));
    return cells_[row_start(area_, y) + (x - area_.x)];
}

void Buffer::reset() {
    fill_cells(cells_.data(), cells_.size(), Cell{});
}

void Buffer::resize(Rect area) {
    // The old contents are dropped, not moved to fit: every cell of the new area starts as a
    // default one.
    area_ = area;
    cells_.assign(area.area(), Cell{});
}

void Buffer::fill(const Rect& r, const Cell& c) {
    const Rect clip = r.intersection(area_);
    if (clip.empty()) return;
    // First and last are columns within the row, both inclusive. With the area at x = 10 and a
    // clip at x = 12 of width 3, they are 2 and 4.
    const std::size_t first = clip.x - area_.x;
    const std::size_t last = first + clip.width - 1;
    for (std::uint16_t y = clip.y; y < clip.bottom(); ++y) {
        Cell* row = &cells_[row_start(area_, y)];
        release_wide_edges(row, area_.width, first, last);
        fill_cells(row + first, last + 1 - first, c);
    }
}

namespace {

// One loop per kind of patch, with what it leaves alone known at compile time: a frame
// styles most of its cells several times over (background, panel, text), and testing each
// part of the style for every cell cost more than writing it.
template <bool SetFg, bool SetBg, bool SetModifiers>
void style_cells(Cell* first, std::size_t stride, const Rect& clip, Color fg, Color bg,
                 std::uint8_t keep, std::uint8_t add) {
    for (std::uint16_t y = 0; y < clip.height; ++y) {
        Cell* row = first + y * stride;
        for (std::uint16_t i = 0; i < clip.width; ++i) {
            if constexpr (SetFg) row[i].fg = fg;
            if constexpr (SetBg) row[i].bg = bg;
            if constexpr (SetModifiers)
                row[i].modifiers = static_cast<std::uint8_t>((row[i].modifiers & keep) | add);
        }
    }
}

}  // namespace

void Buffer::set_style(const Rect& r, const Style& s) {
    const Rect clip = r.intersection(area_);
    if (clip.empty() || s == Style{}) return;
    // Taken apart once: a Style could alias the cells as far as the compiler
    // knows, which would keep it re-reading the optionals for every cell.
    const Color fg = s.fg.value_or(Color{});
    const Color bg = s.bg.value_or(Color{});
    const auto keep = static_cast<std::uint8_t>(~s.remove);
    const std::uint8_t add = s.add;
    Cell* first = &cells_[row_start(area_, clip.y) + (clip.x - area_.x)];
    const std::size_t stride = area_.width;
    const int kind = (s.fg ? 4 : 0) | (s.bg ? 2 : 0) | (keep != 0xFF || add != 0 ? 1 : 0);
    switch (kind) {
        case 1:
            return style_cells<false, false, true>(first, stride, clip, fg, bg, keep, add);
        case 2:
            return style_cells<false, true, false>(first, stride, clip, fg, bg, keep, add);
        case 3:
            return style_cells<false, true, true>(first, stride, clip, fg, bg, keep, add);
        case 4:
            return style_cells<true, false, false>(first, stride, clip, fg, bg, keep, add);
        case 5:
            return style_cells<true, false, true>(first, stride, clip, fg, bg, keep, add);
        case 6:
            return style_cells<true, true, false>(first, stride, clip, fg, bg, keep, add);
        case 7:
            return style_cells<true, true, true>(first, stride, clip, fg, bg, keep, add);
        default:
            return;  // a style that changes nothing
    }
}

std::uint16_t Buffer::set_string(std::uint16_t x, std::uint16_t y, std::string_view s,
                                 const Style& style, std::uint16_t max_width) {
    if (!area_.contains(x, y)) return x;
    const std::uint32_t limit =
        std::min<std::uint32_t>(std::uint32_t{x} + max_width, area_.right());
    Cell* row = &cells_[row_start(area_, y)];
    std::uint32_t col = x;
    for (std::size_t i = 0; i < s.size();) {
        // Most text is printable ASCII, one cell a byte: written straight into the cell
        // unless the next byte may start a mark that joins it.
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x20 && b < 0x7F &&
            (i + 1 == s.size() || static_cast<unsigned char>(s[i + 1]) < 0x80)) {
            if (col + 1 > limit) break;
            put_narrow(row, area_.width, col - area_.x, s.substr(i, 1), style);
            ++col;
            ++i;
            continue;
        }
        if (const std::size_t n = plain_symbol_at(s, i)) {
            if (col + 1 > limit) break;
            put_narrow(row, area_.width, col - area_.x, s.substr(i, n), style);
            ++col;
            i += n;
            continue;
        }
        const Grapheme g = next_grapheme(s, i);
        if (g.width == 0) continue;
        if (col + g.width > limit) break;
        const std::size_t cx = col - area_.x;
        if (g.text.size() > Cell::max_symbol) {
            // Too long for a cell: one replacement character, padded over the columns the
            // cluster takes, so what follows keeps its place.
            for (std::size_t k = 0; k < g.width; ++k)
                put_narrow(row, area_.width, cx + k, k == 0 ? replacement_char : " ", style);
            col += g.width;
            continue;
        }
        release_wide_edges(row, area_.width, cx, cx + g.width - 1);
        row[cx].set_symbol(g.valid ? g.text : replacement_char, g.width);
        row[cx].set_style(style);
        if (g.width == 2) {
            row[cx + 1].set_symbol({}, 0);
            row[cx + 1].set_style(style);
        }
        col += g.width;
    }
    return static_cast<std::uint16_t>(col);
}

void Buffer::set_char(std::uint16_t x, std::uint16_t y, std::string_view symbol,
                      const Style& style) {
    if (!area_.contains(x, y)) return;
    Cell* row = &cells_[row_start(area_, y)];
    const std::size_t cx = x - area_.x;
    // put_narrow copies the symbol straight into the cell's array, so a longer one must go through
    // Cell::set_symbol below. Either way the symbol counts as one column, whatever it would
    // measure.
    if (symbol.size() <= Cell::max_symbol) {
        put_narrow(row, area_.width, cx, symbol, style);
        return;
    }
    Cell& c = row[cx];
    if (c.width != 1) release_wide_edges(row, area_.width, cx, cx);
    c.set_symbol(symbol, 1);
    c.set_style(style);
}

std::uint16_t Buffer::set_span(std::uint16_t x, std::uint16_t y, const Span& span,
                               std::uint16_t max_width) {
    return set_string(x, y, span.content, span.style, max_width);
}

std::uint16_t Buffer::set_line(std::uint16_t x, std::uint16_t y, const Line& line,
                               std::uint16_t max_width) {
    std::uint16_t col = x;
    for (const auto& span : line.spans) {
        // The spans share one width: if max_width is 10 and the first span used 6 columns, the
        // next may use 4. A span's style is laid over the line's.
        const auto used = static_cast<std::uint16_t>(col - x);
        if (used >= max_width) break;
        col = set_string(col, y, span.content, line.style.patch(span.style),
                         static_cast<std::uint16_t>(max_width - used));
    }
    return col;
}

std::string Buffer::row_text(std::uint16_t y) const {
    std::string out;
    if (y < area_.y || y >= area_.bottom()) return out;
    const Cell* row = cells_.data() + row_start(area_, y);
    for (std::uint16_t i = 0; i < area_.width; ++i)
        out.append(row[i].sym());
    return out;
}

std::vector<std::string> Buffer::lines() const {
    std::vector<std::string> out;
    out.reserve(area_.height);
    for (std::uint16_t y = area_.y; y < area_.bottom(); ++y)
        out.push_back(row_text(y));
    return out;
}

void diff(const Buffer& prev, const Buffer& next, std::vector<CellUpdate>& out) {
    // Clearing keeps the vector's capacity, so passing the same one each frame saves allocations.
    // The updates point into next's cells, so next must outlive them and not be resized meanwhile.
    out.clear();
    const Rect a = next.area();
    const Cell* n = next.cells().data();
    // Buffers over different areas are not compared cell by cell, even when their sizes match;
    // every cell of next is listed.
    if (prev.area() != a) {
        out.reserve(a.area());
        for (std::uint16_t y = 0; y < a.height; ++y)
            for (std::uint16_t x = 0; x < a.width; ++x)
                out.push_back({static_cast<std::uint16_t>(a.x + x),
                               static_cast<std::uint16_t>(a.y + y), n++});
        return;
    }
    const Cell* p = prev.cells().data();
    const std::size_t w = a.width;
    for (std::uint16_t y = 0; y < a.height; ++y, p += w, n += w) {
        // Most rows of a frame are unchanged; one memcmp settles them.
        if (std::memcmp(p, n, w * sizeof(Cell)) == 0) continue;
        const auto row_y = static_cast<std::uint16_t>(a.y + y);
        for (std::size_t x = 0; x < w; ++x) {
            if (std::memcmp(p + x, n + x, sizeof(Cell)) == 0) continue;
            out.push_back({static_cast<std::uint16_t>(a.x + x), row_y, n + x});
            // Both halves of a changed wide character are listed together, even if the right one
            // compares equal, because drawing the glyph covers both columns. Moving x on keeps the
            // right half from being listed twice.
            if (n[x].width == 2 && x + 1 < w) {
                ++x;
                out.push_back({static_cast<std::uint16_t>(a.x + x), row_y, n + x});
            }
        }
    }
}

std::vector<CellUpdate> diff(const Buffer& prev, const Buffer& next) {
    std::vector<CellUpdate> out;
    diff(prev, next, out);
    return out;
}

}  // namespace term
