#include "term/console.hpp"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <utility>

#include "term/escape.hpp"
#include "term/restore.hpp"

namespace term {

namespace {

constexpr int kIn = 0;
constexpr int kOut = 1;
zx::Error os_error(std::string what, int err) {
    return zx::Error(std::move(what), std::system_category().message(err));
}

// Raw input: bytes as typed, no echo, no signals from keys, no output processing.
termios raw_mode(termios t) {
    t.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    t.c_cflag |= CS8;
    // Reads happen only after poll(2) reported input, so a read never blocks.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return t;
}

// Reads and drops what woke the wait. An eventfd gives its whole count in one read; a pipe
// with more left wakes the next wait at once and is read then.
void drain_wake_fd(int fd) {
    std::array<char, 64> sink{};
    while (::read(fd, sink.data(), sink.size()) < 0 && errno == EINTR) {
    }
}

// Rounded up: a wait cut to 0 ms short of its deadline would spin until it passes.
int remaining_ms(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

zx::Result<std::unique_ptr<Console>> Console::open() {
    if (::isatty(kIn) != 1 || ::isatty(kOut) != 1) {
        return zx::fail("standard input and output must be a terminal");
    }
    termios saved{};
    if (::tcgetattr(kIn, &saved) != 0) {
        return std::unexpected(os_error("cannot read the terminal settings", errno));
    }
    if (auto armed = detail::arm_restore(kIn, kOut, saved); !armed) {
        return std::unexpected(armed.error());
    }
    std::unique_ptr<Console> console(new Console());
    console->active_ = true;  // from here on, failures hand the terminal back
    if (auto waits = console->open_waits(); !waits) {
        (void)console->restore();
        return std::unexpected(waits.error());
    }

    console->raw_ = raw_mode(saved);
    if (auto taken = console->take_over(); !taken) {
        (void)console->restore();
        return std::unexpected(taken.error());
    }
    return console;
}

// The terminal and the signal pipe are watched for the console's whole life: one epoll set
// made once, so a wait does not hand the kernel its descriptors again and have it look into
// the terminal twice (before sleeping and after waking), as poll(2) does. At 60 frames a
// second that was most of what a frame's sleep cost.
zx::Result<void> Console::open_waits() {
    epoll_fd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_fd_ < 0) return std::unexpected(os_error("cannot wait for terminal input", errno));
    for (const int fd : {kIn, detail::resize_fd()}) {
        if (fd < 0) continue;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
            return std::unexpected(os_error("cannot wait for terminal input", errno));
        }
    }
    return {};
}

int Console::wait_ready(int wait_ms, Ready& ready) {
    std::array<epoll_event, 2> events{};
    int count = 0;
    if (wake_fd_ < 0) {
        count = ::epoll_wait(epoll_fd_, events.data(), events.size(), wait_ms);
    } else {
        // The wake descriptor beside the set rather than in it: it comes and goes between
        // waits, and its number may stand for another one next time.
        std::array<pollfd, 2> fds{pollfd{epoll_fd_, POLLIN, 0}, pollfd{wake_fd_, POLLIN, 0}};
        const int polled = ::poll(fds.data(), fds.size(), wait_ms);
        if (polled <= 0) return polled;
        ready.woken = (fds[1].revents & POLLIN) != 0;
        count = (fds[0].revents & POLLIN) != 0
                    ? ::epoll_wait(epoll_fd_, events.data(), events.size(), 0)
                    : 0;
    }
    if (count < 0) return count;
    for (int k = 0; k < count; ++k) {
        if (events[k].data.fd == kIn) ready.input = events[k].events;
        if (events[k].data.fd == detail::resize_fd()) ready.signalled = true;
    }
    return count + (ready.woken ? 1 : 0);
}

zx::Result<void> Console::take_over() {
    int rc = 0;
    while ((rc = ::tcsetattr(kIn, TCSANOW, &raw_)) != 0 && errno == EINTR) {
    }
    if (rc != 0) return std::unexpected(os_error("cannot switch the terminal to raw mode", errno));
    if (auto w = write(esc::init_all); !w || !mouse_) return w;
    return write(esc::enable_mouse);
}

zx::Result<void> Console::report_mouse(bool on) {
    mouse_ = on;
    return write(on ? esc::enable_mouse : esc::disable_mouse);
}

zx::Result<std::optional<Event>> Console::resume() {
    size_.reset();
    if (auto taken = take_over(); !taken) return std::unexpected(taken.error());
    return std::optional<Event>(ResumeEvent{});
}

Console::~Console() {
    (void)restore();
    if (epoll_fd_ >= 0) ::close(epoll_fd_);
}

zx::Result<Rect> Console::size() {
    // Asked before every frame; only a resize signal or a stop changes the answer.
    if (size_) return *size_;
    winsize ws{};
    if (::ioctl(kOut, TIOCGWINSZ, &ws) != 0 && ::ioctl(kIn, TIOCGWINSZ, &ws) != 0) {
        return std::unexpected(os_error("cannot read the terminal size", errno));
    }
    size_ = Rect{0, 0, ws.ws_col, ws.ws_row};
    return *size_;
}

zx::Result<void> Console::write(std::string_view bytes) {
    // The terminal went back to the shell when the quit signal came: nothing more goes to it.
    if (detail::quit_requested()) return {};
    while (!bytes.empty()) {
        const ssize_t n = ::write(kOut, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{kOut, POLLOUT, 0};
            if (::poll(&p, 1, -1) < 0 && errno != EINTR) {
                return std::unexpected(os_error("cannot write to the terminal", errno));
            }
            continue;
        }
        return std::unexpected(os_error("cannot write to the terminal", n < 0 ? errno : EIO));
    }
    return {};
}

zx::Result<std::optional<Event>> Console::poll_event(int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const bool forever = timeout_ms < 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : timeout_ms);

    std::array<char, 4096> chunk{};
    // Reads what is available; false on end of input or a read error.
    const auto read_some = [&]() -> zx::Result<bool> {
        for (;;) {
            const ssize_t n = ::read(kIn, chunk.data(), chunk.size());
            if (n > 0) {
                decoder_.feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
                last_input_ = Clock::now();
                return true;
            }
            if (n == 0) return zx::fail("the terminal closed");
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
            return std::unexpected(os_error("cannot read from the terminal", errno));
        }
    };

    const bool quiet = std::exchange(quiet_after_wake_, false);
    if (quiet && timeout_ms == 0 && !decoder_.pending() && !decoder_.has_event()) {
        return std::optional<Event>{};
    }
    for (;;) {
        if (const int sig = detail::take_quit_request()) {
            return std::optional<Event>(SignalEvent{sig});
        }
        // Raw mode turns the terminal's own job-control key into a plain byte: Ctrl+Z and
        // SIGTSTP both stop the program, the terminal handed back meanwhile.
        if (detail::take_stop_request() && detail::stop_process()) {
            (void)detail::take_continued();
            return resume();
        }
        if (detail::take_continued()) return resume();
        if (auto e = decoder_.next()) {
            const auto* key = std::get_if<KeyEvent>(&*e);
            if (key == nullptr || !key->is_char(U'z') || key->modifiers != keymod::control) {
                return e;
            }
            if (detail::stop_process()) {
                (void)detail::take_continued();
                return resume();
            }
            continue;
        }
        if (detail::take_resize()) {
            size_.reset();
            auto sz = size();
            if (!sz) return std::unexpected(sz.error());
            return std::optional<Event>(ResizeEvent{sz->width, sz->height});
        }

        // What waits on silence is timed from the last byte, not from this call: wake-ups
        // from a busy feed must not postpone the end of a lost paste for ever.
        int wait = forever ? -1 : remaining_ms(deadline);
        if (const auto quiet = decoder_.quiet_wait_ms()) {
            const int left = remaining_ms(last_input_ + std::chrono::milliseconds(*quiet));
            if (left == 0) {
                decoder_.flush();
                if (auto e = decoder_.next()) return e;
                continue;
            }
            wait = wait < 0 ? left : std::min(wait, left);
        }
        Ready ready;
        const int count = wait_ready(wait, ready);
        if (count < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(os_error("cannot wait for terminal input", errno));
        }
        const bool signalled = ready.signalled;
        const std::uint32_t in_events = ready.input;
        if (signalled) detail::drain_signal_pipe();
        if (count == 0) {
            // Silence: the top of the loop flushes what waited on it, if that was the wait.
            if (forever || remaining_ms(deadline) > 0) continue;
            return std::optional<Event>{};
        }
        if (ready.woken) {
            drain_wake_fd(wake_fd_);
            // Nothing else was ready a moment ago: the caller's look for more events right
            // after this one needs no second wait.
            quiet_after_wake_ = !signalled && in_events == 0;
            return std::optional<Event>(WakeEvent{});
        }
        const bool resized = signalled;
        if (in_events & EPOLLIN) {
            if (auto r = read_some(); !r) return std::unexpected(r.error());
        } else if (in_events & (EPOLLHUP | EPOLLERR)) {
            return zx::fail("the terminal closed");
        }
        if (!forever && !decoder_.pending() && !decoder_.has_event() &&
            remaining_ms(deadline) == 0 && !resized) {
            return std::optional<Event>{};
        }
    }
}

void Console::end_in_order_on_signals() {
    detail::set_orderly_quit(true);
}

zx::Result<void> Console::restore() {
    if (!active_) return {};
    active_ = false;
    const int err = detail::restore_terminal();
    detail::disarm_restore();
    if (err != 0) return std::unexpected(os_error("cannot restore the terminal settings", err));
    return {};
}

zx::Result<void> Console::show_cursor() {
    return write(esc::show_cursor);
}

}  // namespace term
