#pragma once
// The real POSIX terminal: raw mode, alternate screen, input, restore on every exit path, and
// job control (stopped by Ctrl+Z or SIGTSTP, taken over again when continued).

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "common/error.hpp"
#include "term/input_decoder.hpp"
#include "term/terminal.hpp"

namespace term {

class Console final : public Backend {
  public:
    // Takes over the controlling terminal on fds 0/1: saves its settings,
    // installs the restoring signal and terminate handlers, switches to raw
    // mode and the alternate screen, hides the cursor.
    static zx::Result<std::unique_ptr<Console>> open();
    ~Console() override;  // restore() if still active

    zx::Result<Rect> size() override;
    zx::Result<void> write(std::string_view bytes) override;
    // Also reports a ResumeEvent once the program goes on after a stop: the screen's content
    // is unknown then.
    zx::Result<std::optional<Event>> poll_event(int timeout_ms) override;
    void set_wake_fd(int fd) override { wake_fd_ = fd; }
    // SIGTERM and SIGHUP then hand the terminal back and arrive as a SignalEvent, for the
    // program to end in order (within 2 seconds, else the signal ends the process); without
    // it they end the process at once.
    void end_in_order_on_signals();

    // Raw mode off, main screen back, attributes reset; idempotent and
    // async-signal-safe underneath. Handlers are removed.
    zx::Result<void> restore();
    zx::Result<void> show_cursor();
    // Asks the terminal to report the mouse (and again after every stop); the terminal's own
    // text selection then needs Shift in most terminals.
    zx::Result<void> report_mouse(bool on);

    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

  private:
    Console() = default;
    // Raw mode and the alternate screen, at the start and after every stop.
    zx::Result<void> take_over();
    zx::Result<std::optional<Event>> resume();
    zx::Result<void> open_waits();
    // What became ready within `wait_ms` (-1: no limit); the number of sources, -1 on an error
    // with errno set.
    struct Ready {
        std::uint32_t input = 0;  // epoll events of the terminal
        bool signalled = false;   // the signal pipe
        bool woken = false;       // the wake fd
    };
    int wait_ready(int wait_ms, Ready& ready);

    InputDecoder decoder_;
    std::chrono::steady_clock::time_point last_input_{};  // when the last byte came
    int wake_fd_ = -1;
    int epoll_fd_ = -1;              // the terminal and the signal pipe
    std::optional<Rect> size_;       // until a resize signal or a stop
    bool quiet_after_wake_ = false;  // the last wait woke for the wake fd alone
    termios raw_{};
    bool active_ = false;
    bool mouse_ = false;
};

}  // namespace term
