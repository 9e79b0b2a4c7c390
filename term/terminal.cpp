/*
 * Each draw rebuilds a whole frame in one buffer, turns its difference from the last delivered
 * frame into bytes, and swaps the buffers once the backend has accepted them. A flag that outlives
 * the call replaces the difference with a full repaint when the screen can't be relied on to match
 * the last frame.
 */
#include "term/terminal.hpp"

#include <utility>

#include "term/encoder.hpp"
#include "term/escape.hpp"

namespace term {

zx::Result<void> Terminal::draw(const std::function<void(Frame&)>& draw) {
    auto size = backend_.size();
    if (!size) return std::unexpected(size.error().context("cannot read the terminal size"));
    const Rect area{0, 0, size->width, size->height};

    const bool resized = area != current_.area() || area != previous_.area();
    if (resized) {
        previous_.resize(area);
        current_.resize(area);
        force_full_ = true;
    }

    // After the swap this buffer still holds the frame before last, so it is blanked before the
    // callback draws.
    current_.reset();
    Frame frame(current_);
    draw(frame);

    updates_.clear();
    if (force_full_) {
        // The screen's content is unknown (first frame, resize, failed write):
        // paint every cell.
        const auto& cells = current_.cells();
        updates_.reserve(cells.size());
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // Cells are stored row by row: at width 80, index 165 is column 5, row 2. The update
            // points into current_, which must stay unchanged until encoding is done.
            updates_.push_back(CellUpdate{static_cast<std::uint16_t>(i % area.width),
                                          static_cast<std::uint16_t>(i / area.width), &cells[i]});
        }
    } else {
        diff(previous_, current_, updates_);
    }

    out_.clear();
    if (resized) out_.append(esc::clear_screen);
    encode_updates(updates_, out_, &current_);
    if (!out_.empty()) {
        if (auto w = backend_.write(out_); !w) {
            force_full_ = true;  // part of the frame may be on screen
            return std::unexpected(w.error().context("cannot draw to the terminal"));
        }
        bytes_written_ += out_.size();
    }
    force_full_ = false;
    // Reached also when there was nothing to write, but not after a failed write, so previous_
    // keeps the last frame that was delivered.
    std::swap(previous_, current_);
    return {};
}

zx::Result<std::optional<Event>> Terminal::poll_event(int timeout_ms) {
    auto polled = backend_.poll_event(timeout_ms);
    if (polled && *polled && std::holds_alternative<ResumeEvent>(**polled)) force_full_ = true;
    return polled;
}

}  // namespace term
