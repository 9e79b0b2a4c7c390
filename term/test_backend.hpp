#pragma once
// A headless backend for tests: fixed size, records what was written, replays queued events.

#include <deque>
#include <string>

#include "term/terminal.hpp"

namespace term {

class TestBackend final : public Backend {
public:
    TestBackend(std::uint16_t width, std::uint16_t height) : area_{0, 0, width, height} {}

    void set_size(std::uint16_t width, std::uint16_t height) { area_ = Rect{0, 0, width, height}; }
    void push_event(Event e) { events_.push_back(std::move(e)); }

    zx::Result<Rect> size() override { return area_; }
    zx::Result<void> write(std::string_view bytes) override {
        output_.append(bytes);
        ++writes_;
        return {};
    }
    zx::Result<std::optional<Event>> poll_event(int) override {
        if (events_.empty()) return std::optional<Event>{};
        Event e = std::move(events_.front());
        events_.pop_front();
        return std::optional<Event>{std::move(e)};
    }

    const std::string& output() const { return output_; }
    std::size_t writes() const { return writes_; }
    void clear_output() { output_.clear(); }

private:
    Rect area_;
    std::deque<Event> events_;
    std::string output_;
    std::size_t writes_ = 0;
};

}  // namespace term
