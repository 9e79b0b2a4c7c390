#pragma once
// A measuring aid of the test build: which book snapshot of each asset every dashboard frame
// showed, and when the frame was written, saved to a file when the recorder is dropped.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zx::tui {

class DashboardState;

class FrameStamps {
  public:
    explicit FrameStamps(std::string path) : path_(std::move(path)) {}
    ~FrameStamps();
    FrameStamps(const FrameStamps&) = delete;
    FrameStamps& operator=(const FrameStamps&) = delete;

    // Notes each book's sequence (opaque_0) before the frame is drawn, so that a batch applied
    // while drawing is credited to the next frame rather than this one.
    void before_draw(const DashboardState& state);
    void written(std::uint64_t bytes);
    // One line per frame: "write_ns bytes asset:sequence ..." (steady clock).
    bool save() const;

  private:
    struct Frame {
        std::uint64_t write_ns = 0;
        std::uint64_t bytes = 0;
        std::size_t first = 0;  // into shown_
        std::size_t count = 0;
    };
    std::string path_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> shown_;
    std::vector<Frame> frames_;
    std::size_t pending_ = 0;
};

}  // namespace zx::tui
