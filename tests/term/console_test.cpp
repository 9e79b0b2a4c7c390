#include "term/console.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "term/escape.hpp"

namespace term {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizer's own fault handler runs after the restore and exits with a
// status of its own instead of dying by the signal.
constexpr bool kSanitizerHandlesFaults = true;
#else
constexpr bool kSanitizerHandlesFaults = false;
#endif

constexpr auto kDeadline = 10s;

void report_line(int fd, std::string line) {
    line.push_back('\n');
    [[maybe_unused]] const ssize_t n = ::write(fd, line.data(), line.size());
}

std::string describe(const zx::Result<std::optional<Event>>& r) {
    if (!r) return "error: " + r.error().to_string();
    if (!*r) return "none";
    return std::visit(
        [](const auto& e) -> std::string {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, KeyEvent>) {
                return "key " + std::to_string(int(e.code)) + " " +
                       std::to_string(std::uint32_t(e.ch)) + " " + std::to_string(int(e.modifiers));
            } else if constexpr (std::is_same_v<T, ResizeEvent>) {
                return "resize " + std::to_string(e.width) + "x" + std::to_string(e.height);
            } else if constexpr (std::is_same_v<T, ResumeEvent>) {
                return "resume";
            } else if constexpr (std::is_same_v<T, WakeEvent>) {
                return "wake";
            } else {
                return "other";
            }
        },
        **r);
}

// Forked child with a fresh pseudo-terminal as fds 0/1 and controlling
// terminal, running `body` on a Console opened there. The child reports lines
// to the parent over a pipe; the parent reads the terminal output on the master.
class PtyChild {
  public:
    explicit PtyChild(std::function<void(Console&, int report_fd)> body,
                      bool ignore_hangup = false) {
        winsize ws{};
        ws.ws_col = 80;
        ws.ws_row = 24;
        if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) {
            ADD_FAILURE() << "openpty failed";
            return;
        }
        ::tcgetattr(slave_, &original_);
        int report[2];
        if (::pipe(report) != 0) {
            ADD_FAILURE() << "pipe failed";
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(master_);
            ::close(report[0]);
            if (ignore_hangup) ::signal(SIGHUP, SIG_IGN);
            _exit(child_main(body, slave_, report[1]));
        }
        ::close(report[1]);
        report_ = report[0];
    }

    ~PtyChild() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {master_, slave_, report_}) {
            if (fd >= 0) ::close(fd);
        }
    }

    // Reads terminal output until it contains `what`.
    bool wait_for_output(std::string_view what) {
        const auto end = Clock::now() + kDeadline;
        while (output_.find(what) == std::string::npos) {
            if (Clock::now() > end) {
                ADD_FAILURE() << "timed out waiting for "
                              << ::testing::PrintToString(std::string(what)) << " in "
                              << ::testing::PrintToString(output_);
                return false;
            }
            pump(20);
        }
        return true;
    }

    void send(std::string_view bytes) {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // One line the child reported.
    std::string read_line() {
        const auto end = Clock::now() + kDeadline;
        std::string line;
        for (;;) {
            const auto nl = reported_.find('\n');
            if (nl != std::string::npos) {
                line = reported_.substr(0, nl);
                reported_.erase(0, nl + 1);
                return line;
            }
            if (Clock::now() > end) {
                ADD_FAILURE() << "timed out waiting for a report";
                return "";
            }
            pollfd p{report_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                char buf[256];
                const ssize_t n = ::read(report_, buf, sizeof buf);
                if (n > 0) reported_.append(buf, static_cast<std::size_t>(n));
                if (n == 0) return "<closed>";
            }
            pump(0);
        }
    }

    // Waits for the child to end, collecting its output; returns the wait status.
    int finish() {
        const auto end = Clock::now() + kDeadline;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > end) {
                ADD_FAILURE() << "child did not end; output so far "
                              << ::testing::PrintToString(output_);
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            pump(20);
        }
        reaped_ = true;
        while (pump(0)) {
        }
        return status;
    }

    termios settings() const {
        termios t{};
        ::tcgetattr(slave_, &t);
        return t;
    }
    const termios& original() const { return original_; }
    const std::string& output() const { return output_; }
    pid_t pid() const { return pid_; }
    int master() const { return master_; }
    void close_master() {
        ::close(master_);
        master_ = -1;
    }

  private:
    // noexcept: an exception escaping `body` terminates the child, as it would a program.
    static int child_main(const std::function<void(Console&, int)>& body, int slave,
                          int report) noexcept {
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::dup2(slave, 0);
        ::dup2(slave, 1);
        if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) ::dup2(null, 2);
        auto console = Console::open();
        if (!console) {
            report_line(report, "open failed: " + console.error().to_string());
            return 99;
        }
        body(**console, report);
        console->reset();
        return 0;
    }

    // Reads what the master has within `timeout_ms`; false when nothing came.
    bool pump(int timeout_ms) {
        if (master_ < 0) return false;
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN)) return false;
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return false;
        output_.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    int master_ = -1;
    int slave_ = -1;
    int report_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false;
    termios original_{};
    std::string output_;
    std::string reported_;
};

bool is_raw(const termios& t) {
    return !(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) && !(t.c_iflag & (ICRNL | IXON)) &&
           !(t.c_oflag & OPOST);
}

bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The terminal is back as it was: cooked settings, main screen, cursor shown.
void expect_restored(const PtyChild& child) {
    const termios now = child.settings();
    EXPECT_TRUE(now.c_lflag & ECHO);
    EXPECT_TRUE(now.c_lflag & ICANON);
    EXPECT_TRUE(same_settings(now, child.original()));
    EXPECT_TRUE(child.output().starts_with(esc::init_all))
        << ::testing::PrintToString(child.output());
    EXPECT_TRUE(ends_with(child.output(), esc::restore_all))
        << ::testing::PrintToString(child.output());
}

TEST(Console, TakesOverTheTerminalAndHandsItBackOnReturn) {
    PtyChild child([](Console&, int) {});
    ASSERT_TRUE(child.wait_for_output(esc::init_all));
    const int status = child.finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_restored(child);
}

TEST(Console, RestoreIsIdempotentAndPutsEarlierHandlersBack) {
    PtyChild child([](Console& c, int report) {
        struct sigaction mine {};
        ASSERT_TRUE(c.restore());
        ASSERT_TRUE(c.restore());
        // The SIGTERM handler from before the console is in charge again.
        ::sigaction(SIGTERM, nullptr, &mine);
        report_line(report, mine.sa_handler == SIG_DFL ? "default" : "still ours");
        ::raise(SIGTERM);
    });
    EXPECT_EQ(child.read_line(), "default");
    const int status = child.finish();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(child.output(), std::string(esc::init_all) + std::string(esc::restore_all));
    expect_restored(child);
}

TEST(Console, ExitSignalsRestoreAndKeepTheirStatus) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        PtyChild child([](Console&, int) {
            for (;;)
                ::pause();
        });
        ASSERT_TRUE(child.wait_for_output(esc::init_all));
        EXPECT_TRUE(is_raw(child.settings()));
        // To the child's main thread: under ThreadSanitizer a signal sent to the whole process
        // can land on the sanitizer's own thread, which never hands it to the handler.
        ::syscall(SYS_tgkill, child.pid(), child.pid(), sig);
        const int status = child.finish();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        expect_restored(child);
    }
}

volatile bool g_keep_recursing = true;

[[gnu::noinline]] int recurse(int depth) {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    if (!g_keep_recursing) return pad[0];
    return recurse(depth + 1) + pad[0];
}

TEST(Console, CrashesRestoreAndDieByTheirSignal) {
    struct Crash {
        const char* name;
        void (*act)();
        int signal;
        bool sanitizer_reports;  // a sanitizer's handler runs instead of the default action
    };
    const Crash crashes[] = {
        {"fault",
         [] {
             void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             *static_cast<volatile int*>(page) = 1;
         },
         SIGSEGV, true},
        {"stack overflow", [] { recurse(0); }, SIGSEGV, true},
        {"raised SIGFPE", [] { ::raise(SIGFPE); }, SIGFPE, true},
        {"raised SIGBUS", [] { ::raise(SIGBUS); }, SIGBUS, true},
        {"raised SIGILL", [] { ::raise(SIGILL); }, SIGILL, false},
        {"abort", [] { std::abort(); }, SIGABRT, false},
        {"uncaught exception", [] { throw std::runtime_error("boom"); }, SIGABRT, false},
    };
    for (const auto& crash : crashes) {
        SCOPED_TRACE(crash.name);
        PtyChild child([act = crash.act](Console&, int) { act(); });
        const int status = child.finish();
        if (kSanitizerHandlesFaults && crash.sanitizer_reports) {
            EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0))
                << status;
        } else {
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), crash.signal);
        }
        expect_restored(child);
    }
}

void chained_handler(int) {
    constexpr std::string_view msg = "earlier handler";
    [[maybe_unused]] const ssize_t n = ::write(1, msg.data(), msg.size());
    _exit(42);
}

TEST(Console, EarlierFaultHandlerRunsAfterTheRestore) {
    PtyChild child([](Console& c, int) {
        (void)c.restore();
        ::signal(SIGSEGV, chained_handler);
        auto again = Console::open();
        ASSERT_TRUE(again);
        ::raise(SIGSEGV);
    });
    const int status = child.finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 42);
    EXPECT_TRUE(ends_with(child.output(), std::string(esc::restore_all) + "earlier handler"))
        << ::testing::PrintToString(child.output());
}

// A SIGTERM that lands while the thread itself is handing the terminal back
// (a quit and a kill at once) must not let the process die halfway through.
TEST(Console, ExitSignalDuringTheRestoreStillRestores) {
    PtyChild child([](Console& c, int) {
        // A terminal that takes no more output keeps the restore inside its
        // write until the parent reads again; the timer's SIGTERM lands there.
        const int flags = ::fcntl(1, F_GETFL);
        ::fcntl(1, F_SETFL, flags | O_NONBLOCK);
        const std::string filler(4096, 'x');
        // The line discipline drains the buffer behind the writes for a while,
        // and a full chunk is refused while a few bytes still fit.
        for (const std::size_t chunk : {filler.size(), std::size_t{1}}) {
            for (int refused = 0; refused < 10;) {
                if (::write(1, filler.data(), chunk) > 0) {
                    refused = 0;
                } else {
                    ++refused;
                    ::usleep(20'000);
                }
            }
        }
        ::fcntl(1, F_SETFL, flags);
        // To this thread, not the process: see ExitSignalsRestoreAndKeepTheirStatus.
        sigevent ev{};
        ev.sigev_notify = SIGEV_THREAD_ID;
        ev.sigev_signo = SIGTERM;
        ev._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
        timer_t timer{};
        ::timer_create(CLOCK_MONOTONIC, &ev, &timer);
        itimerspec at{};
        at.it_value.tv_nsec = 200'000'000;
        ::timer_settime(timer, 0, &at, nullptr);
        (void)c.restore();
        for (;;)
            ::pause();
    });
    ASSERT_TRUE(child.wait_for_output(esc::init_all));
    // Not reading lets the output fill up; the restore then waits past the timer.
    std::this_thread::sleep_for(1500ms);
    const int status = child.finish();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    expect_restored(child);
}

// With the orderly end on, SIGTERM and SIGHUP hand the terminal back at once and arrive as
// an event; a program that then does not end is ended by the signal two seconds on.
TEST(Console, OrderlyQuitSignalsArriveAsAnEventAfterTheRestore) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        PtyChild child([signal](Console& c, int report) {
            c.end_in_order_on_signals();
            ::raise(signal);
            auto e = c.poll_event(2000);
            const auto* got = e && *e ? std::get_if<SignalEvent>(&**e) : nullptr;
            report_line(report, got ? std::to_string(got->signal) : "none");
            for (;;)
                ::pause();
        });
        EXPECT_EQ(child.read_line(), std::to_string(signal));
        const int status = child.finish();
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), signal);
        expect_restored(child);
    }
}

TEST(Console, IgnoredHangupStaysIgnored) {
    PtyChild child([](Console& c, int) {
        (void)c.restore();
        ::signal(SIGHUP, SIG_IGN);
        auto again = Console::open();
        ASSERT_TRUE(again);
        ::raise(SIGHUP);
    });
    const int status = child.finish();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    expect_restored(child);
}

TEST(Console, OnlyOneConsoleAtATime) {
    PtyChild child([](Console&, int report) {
        auto second = Console::open();
        report_line(report, second ? "opened" : second.error().to_string());
    });
    EXPECT_EQ(child.read_line(), "the terminal is already taken over");
    child.finish();
    expect_restored(child);
}

TEST(Console, ReadsKeysResizesAndReportsAClosedTerminal) {
    PtyChild child(
        [](Console& c, int report) {
            auto size = c.size();
            report_line(report,
                        size ? std::to_string(size->width) + "x" + std::to_string(size->height)
                             : size.error().to_string());
            report_line(report, describe(c.poll_event(0)));
            for (int i = 0; i < 6; ++i)
                report_line(report, describe(c.poll_event(-1)));
        },
        /*ignore_hangup=*/true);
    EXPECT_EQ(child.read_line(), "80x24");
    EXPECT_EQ(child.read_line(), "none");
    ASSERT_TRUE(child.wait_for_output(esc::init_all));

    // Ctrl+C arrives as a key, not as SIGINT; the arrow split across writes.
    child.send("[1;");
    child.send("5Aq");
    EXPECT_EQ(child.read_line(),
              "key " + std::to_string(int(KeyCode::Up)) + " 0 " + std::to_string(keymod::control));
    EXPECT_EQ(child.read_line(), "key 0 113 0");
    EXPECT_EQ(child.read_line(), "key 0 99 " + std::to_string(keymod::control));

    // A lone Esc is delivered without more input following it.
    child.send("");
    EXPECT_EQ(child.read_line(), "key " + std::to_string(int(KeyCode::Esc)) + " 0 0");

    winsize ws{};
    ws.ws_col = 100;
    ws.ws_row = 30;
    ASSERT_EQ(::ioctl(child.master(), TIOCSWINSZ, &ws), 0);
    EXPECT_EQ(child.read_line(), "resize 100x30");

    // Closing the terminal would send SIGHUP; with that ignored, the read fails instead.
    child.close_master();
    EXPECT_TRUE(child.read_line().starts_with("error: "));
    child.finish();
}

// A wake descriptor ends the wait only while it is set, and one that replaces it wakes the
// wait even when it reuses the closed one's number; keys and resizes come through either way.
TEST(Console, WakesForTheWakeDescriptorOnlyWhileItIsSet) {
    PtyChild child([](Console& c, int report) {
        const auto ring = [](int fd) {
            const std::uint64_t one = 1;
            (void)::write(fd, &one, sizeof one);
        };
        const int first = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        c.set_wake_fd(first);
        ring(first);
        report_line(report, describe(c.poll_event(-1)));  // wake
        report_line(report, describe(c.poll_event(50)));  // none: the count was taken
        ::close(first);
        const int next = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        report_line(report, next == first ? "same number" : "other number");
        c.set_wake_fd(next);
        ring(next);
        report_line(report, describe(c.poll_event(1000)));  // wake
        c.set_wake_fd(-1);
        ring(next);
        report_line(report, describe(c.poll_event(50)));  // none: not listening
        report_line(report, describe(c.poll_event(-1)));  // the key sent meanwhile
        report_line(report, describe(c.poll_event(-1)));  // the resize
    });
    ASSERT_TRUE(child.wait_for_output(esc::init_all));
    EXPECT_EQ(child.read_line(), "wake");
    EXPECT_EQ(child.read_line(), "none");
    EXPECT_EQ(child.read_line(), "same number");
    EXPECT_EQ(child.read_line(), "wake");
    EXPECT_EQ(child.read_line(), "none");
    child.send("q");
    EXPECT_EQ(child.read_line(), "key 0 113 0");
    winsize ws{};
    ws.ws_col = 90;
    ws.ws_row = 20;
    ASSERT_EQ(::ioctl(child.master(), TIOCSWINSZ, &ws), 0);
    EXPECT_EQ(child.read_line(), "resize 90x20");
    child.finish();
    expect_restored(child);
}

// Job control. The child is alone in an orphaned process group, where the system does not
// carry out a job-control stop: each row sees the hand-back and the take-over around it, and
// the event that asks for a full repaint. (The real stop is seen from a shell in
// tests/e2e/terminal_restore.sh.)
TEST(Console, JobControlStopHandsTheTerminalBackAndContinuingTakesItAgain) {
    struct Row {
        const char* what;
        std::function<void(PtyChild&)> stop;
        bool handed_back;  // SIGSTOP gives no chance to
    };
    const Row rows[] = {
        {"Ctrl+Z, which raw mode delivers as a byte", [](PtyChild& c) { c.send("\x1a"); }, true},
        {"SIGTSTP from outside", [](PtyChild& c) { ::kill(c.pid(), SIGTSTP); }, true},
        {"SIGSTOP, then cooked mode as a shell leaves it, then SIGCONT",
         [](PtyChild& c) {
             ::kill(c.pid(), SIGSTOP);
             int status = 0;
             ASSERT_EQ(::waitpid(c.pid(), &status, WUNTRACED), c.pid());
             ASSERT_TRUE(WIFSTOPPED(status));
             ASSERT_EQ(::tcsetattr(c.master(), TCSANOW, &c.original()), 0);
             ::kill(c.pid(), SIGCONT);
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PtyChild child([](Console& c, int report) {
            report_line(report, describe(c.poll_event(-1)));
            report_line(report, describe(c.poll_event(-1)));
        });
        ASSERT_TRUE(child.wait_for_output(esc::init_all));
        row.stop(child);
        EXPECT_EQ(child.read_line(), "resume");
        EXPECT_TRUE(is_raw(child.settings()));
        const std::string again = std::string(row.handed_back ? esc::restore_all : esc::init_all) +
                                  std::string(esc::init_all);
        ASSERT_TRUE(child.wait_for_output(again));
        child.send("q");
        EXPECT_EQ(child.read_line(), "key 0 113 0");
        child.finish();
        expect_restored(child);
    }
}

}  // namespace
}  // namespace term
