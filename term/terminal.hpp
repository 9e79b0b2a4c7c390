#pragma once
// Double-buffered drawing onto a backend: draw a frame, write only what changed.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "term/buffer.hpp"
#include "term/event.hpp"
#include "term/rect.hpp"

namespace term {

// Where frames go and events come from: the real console or a headless stand-in.
class Backend {
  public:
    virtual ~Backend() = default;
    virtual zx::Result<Rect> size() = 0;  // x = y = 0
    virtual zx::Result<void> write(std::string_view bytes) = 0;
    // Waits up to timeout_ms for one event (0: do not wait, -1: until one comes).
    virtual zx::Result<std::optional<Event>> poll_event(int timeout_ms) = 0;
    // A descriptor that ends the wait with a WakeEvent when it becomes readable (its bytes
    // are read and dropped); -1 for none. Lets another thread wake a program that sleeps
    // on its input. A backend that cannot wait on one ignores it.
    virtual void set_wake_fd(int /*fd*/) {}
};

// What a draw callback gets: the area and the buffer to draw into.
class Frame {
  public:
    explicit Frame(Buffer& buf) : buf_(buf) {}
    Rect area() const { return buf_.area(); }
    Buffer& buffer() { return buf_; }

  private:
    Buffer& buf_;
};

class Terminal {
  public:
    explicit Terminal(Backend& backend) : backend_(backend) {}

    // Adapts to the backend's size (a change clears the screen and repaints
    // everything), lets `draw` fill a blank buffer, and writes the difference to
    // the last frame in one write. Nothing is written when nothing changed.
    zx::Result<void> draw(const std::function<void(Frame&)>& draw);
    // A ResumeEvent also makes the next draw paint every cell.
    zx::Result<std::optional<Event>> poll_event(int timeout_ms);
    void set_wake_fd(int fd) { backend_.set_wake_fd(fd); }

    const Buffer& last_frame() const { return previous_; }
    std::uint64_t bytes_written() const { return bytes_written_; }

  private:
    Backend& backend_;
    Buffer previous_;
    Buffer current_;
    bool force_full_ = true;
    std::vector<CellUpdate> updates_;
    std::string out_;
    std::uint64_t bytes_written_ = 0;
};

}  // namespace term
