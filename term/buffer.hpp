#pragma once
// A grid of cells covering an area; frames are drawn into one and diffed against the last.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/cell.hpp"
#include "term/rect.hpp"
#include "term/style.hpp"
#include "term/text.hpp"

namespace term {

class Buffer {
  public:
    Buffer() = default;
    explicit Buffer(Rect area);

    const Rect& area() const { return area_; }
    // Absolute coordinates; must lie inside area().
    Cell& at(std::uint16_t x, std::uint16_t y);
    const Cell& at(std::uint16_t x, std::uint16_t y) const;
    const std::vector<Cell>& cells() const { return cells_; }

    void reset();            // every cell blank with default colours
    void resize(Rect area);  // and reset
    void fill(const Rect& r, const Cell& c);
    void set_style(const Rect& r, const Style& s);

    // Writes `s` from (x, y) on one row, at most `max_width` columns and never
    // past the buffer's right edge; wide characters that would not fit whole are
    // left out. Control characters are skipped. Returns the column after the last
    // written cell.
    std::uint16_t set_string(std::uint16_t x, std::uint16_t y, std::string_view s,
                             const Style& style, std::uint16_t max_width = 0xFFFF);
    // What set_string writes for `symbol` when the caller knows it is one whole,
    // valid, single-width character, without segmenting it.
    void set_char(std::uint16_t x, std::uint16_t y, std::string_view symbol, const Style& style);
    std::uint16_t set_span(std::uint16_t x, std::uint16_t y, const Span& span,
                           std::uint16_t max_width);
    std::uint16_t set_line(std::uint16_t x, std::uint16_t y, const Line& line,
                           std::uint16_t max_width);

    // Test helpers: a row's symbols joined (the second half of a wide character
    // contributes nothing), and all rows.
    std::string row_text(std::uint16_t y) const;
    std::vector<std::string> lines() const;

  private:
    Rect area_{};
    std::vector<Cell> cells_;
};

struct CellUpdate {
    std::uint16_t x;
    std::uint16_t y;
    const Cell* cell;
};

// The cells of `next` that differ from `prev`, in row-major order; every cell of
// `next` when the two cover different areas. A wide character that changed also
// brings the continuation cell its right half covers.
std::vector<CellUpdate> diff(const Buffer& prev, const Buffer& next);
void diff(const Buffer& prev, const Buffer& next, std::vector<CellUpdate>& out);

}  // namespace term
