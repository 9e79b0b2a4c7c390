/*
 * Draws an optional block, then the styled lines inside it, one per row from the top, stopping
 * when the clipped area has no rows left.
 */
#include "term/widgets/paragraph.hpp"

namespace term {

void Paragraph::render(Rect area, Buffer& buf) const {
    area = area.intersection(buf.area());
    if (block) {
        block->render(area, buf);
        area = block->inner(area);
    }
    if (area.empty()) return;
    buf.set_style(area, style);

    std::uint16_t y = area.y;
    for (const Line& line : text) {
        if (y >= area.bottom()) break;
        buf.set_style(Rect{area.x, y, area.width, 1}, line.style);
        // A line marked Left takes the paragraph's alignment, so it cannot ask for the left edge
        // in a paragraph aligned otherwise.
        const Alignment a = line.alignment != Alignment::Left ? line.alignment : alignment;
        // A line at the left starts there whatever its width, which is dear to measure.
        const std::uint16_t offset =
            a == Alignment::Left ? 0 : align_offset(a, line.width(), area.width);
        buf.set_line(static_cast<std::uint16_t>(area.x + offset), y, line,
                     static_cast<std::uint16_t>(area.width - offset));
        ++y;
    }
}

}  // namespace term
