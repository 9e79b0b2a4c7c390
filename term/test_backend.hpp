#pragma once
// A headless backend for tests: fixed size, records what was written, replays queued events.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <thread>

#include "term/terminal.hpp"

namespace term {

class TestBackend final : public Backend {
  public:
    TestBackend(std::uint16_t width, std::uint16_t height) : area_{0, 0, width, height} {}

    void set_size(std::uint16_t width, std::uint16_t height) { area_ = Rect{0, 0, width, height}; }
    void push_event(Event e) { events_.push_back(std::move(e)); }
    // A quiet moment: that poll returns no event, after waiting as long as it was asked to
    // (a poll that may not wait, or may wait for ever, returns at once).
    void push_idle() { events_.push_back(std::nullopt); }

    zx::Result<Rect> size() override { return area_; }
    zx::Result<void> write(std::string_view bytes) override {
        output_.append(bytes);
        ++writes_;
        return {};
    }
    zx::Result<std::optional<Event>> poll_event(int timeout_ms) override {
        ++polls_;
        last_timeout_ = timeout_ms;
        if (wake_fd_ >= 0) {
            pollfd p{wake_fd_, POLLIN, 0};
            if (::poll(&p, 1, 0) == 1) {
                std::uint64_t sink = 0;
                (void)::read(wake_fd_, &sink, sizeof sink);
                return std::optional<Event>{WakeEvent{}};
            }
        }
        if (events_.empty()) return std::optional<Event>{};
        std::optional<Event> e = std::move(events_.front());
        events_.pop_front();
        if (!e && timeout_ms > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
        return e;
    }

    void set_wake_fd(int fd) override { wake_fd_ = fd; }
    int wake_fd() const { return wake_fd_; }

    const std::string& output() const { return output_; }
    // How often the program asked for an event, and how long it was ready to wait last.
    std::size_t polls() const { return polls_; }
    int last_timeout() const { return last_timeout_; }
    std::size_t writes() const { return writes_; }
    void clear_output() { output_.clear(); }

  private:
    Rect area_;
    std::deque<std::optional<Event>> events_;
    std::string output_;
    std::size_t writes_ = 0;
    std::size_t polls_ = 0;
    int last_timeout_ = 0;
    int wake_fd_ = -1;
};

}  // namespace term
