#include "term/restore.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <ctime>
#include <exception>
#include <system_error>

#include "common/fatal.hpp"
#include "term/escape.hpp"

namespace term::detail {

namespace {

static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<pid_t>::is_always_lock_free);

constexpr bool is_concatenation(std::string_view whole,
                                std::initializer_list<std::string_view> parts) {
    for (const auto p : parts) {
        if (whole.substr(0, p.size()) != p) return false;
        whole.remove_prefix(p.size());
    }
    return whole.empty();
}
static_assert(is_concatenation(esc::restore_all,
                               {esc::disable_mouse, esc::disable_paste, esc::disable_focus,
                                esc::show_cursor, esc::sgr_reset, esc::leave_alt_screen}));

constexpr std::array<int, 5> kFatalSignals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr std::array<int, 4> kExitSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT};
// Of those, the ones that let the program end in order: a closed window or a service manager
// asking it to stop must not cut a kill switch's record short.
constexpr std::array<int, 2> kQuitSignals{SIGTERM, SIGHUP};
// However the orderly end goes, the process is gone this long after the signal.
constexpr unsigned kQuitBackstopSeconds = 2;
// + SIGWINCH, SIGTSTP and SIGCONT
constexpr std::size_t kHandled = kFatalSignals.size() + kExitSignals.size() + 3;

enum State : int { kIdle, kArmed, kRestoring };

// Written before `g_state` becomes kArmed and only read by whoever moves it
// from kArmed to kRestoring.
termios g_saved{};
int g_in_fd = -1;
int g_out_fd = -1;
std::atomic<int> g_state{kIdle};
std::atomic<bool> g_held{false};   // a terminal is taken over (handlers installed)
std::atomic<pid_t> g_restorer{0};  // thread id of whoever holds kRestoring

struct Installed {
    int sig = 0;
    struct sigaction prev {};
    bool active = false;
};
std::array<Installed, kHandled> g_installed{};
std::terminate_handler g_prev_terminate = nullptr;

// Created once and never closed: a SIGWINCH handler still running on another
// thread must never write into a reused descriptor.
std::array<int, 2> g_wake_pipe{-1, -1};
std::atomic<bool> g_resized{false};
std::atomic<bool> g_stop_requested{false};
std::atomic<bool> g_continued{false};
std::atomic<bool> g_orderly_quit{false};
std::atomic<int> g_quit_signal{0};
std::atomic<bool> g_quit_taken{false};

// Large enough for the chained handlers of sanitizers, which print reports.
constexpr std::size_t kAltStackSize = 64 * 1024;
alignas(16) std::array<std::byte, kAltStackSize> g_alt_stack;

void sleep_ms(long ms) {
    timespec ts{0, ms * 1'000'000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// A stuck terminal must not hang a crashing process: EAGAIN waits are bounded.
void write_all(int fd, std::string_view bytes) {
    int stalls = 0;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && stalls++ < 20) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        return;
    }
}

const Installed* find_installed(int sig) {
    for (const auto& i : g_installed) {
        if (i.active && i.sig == sig) return &i;
    }
    return nullptr;
}

bool is_function(const struct sigaction& sa) {
    if (sa.sa_flags & SA_SIGINFO) return sa.sa_sigaction != nullptr;
    return sa.sa_handler != SIG_DFL && sa.sa_handler != SIG_IGN;
}

void set_default(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
}

// Dies by `sig` as if no handler had been installed. A fault raised by the CPU
// repeats when the handler returns; one sent by kill/raise/abort is sent again.
void die_by(int sig, const siginfo_t* info) {
    set_default(sig);
    if (info == nullptr || info->si_code <= 0) ::raise(sig);
}

void on_fatal_signal(int sig, siginfo_t* info, void* ctx) {
    const int saved_errno = errno;
    restore_terminal();
    if (const Installed* i = find_installed(sig); i && is_function(i->prev)) {
        // The earlier handler (a sanitizer's, a crash reporter's) still gets
        // its report out, with the original fault details.
        ::sigaction(sig, &i->prev, nullptr);
        if (i->prev.sa_flags & SA_SIGINFO) {
            i->prev.sa_sigaction(sig, info, ctx);
        } else {
            i->prev.sa_handler(sig);
        }
    }
    die_by(sig, info);
    errno = saved_errno;
}

void on_exit_signal(int sig, siginfo_t*, void*) {
    const int saved_errno = errno;
    restore_terminal();
    set_default(sig);
    ::raise(sig);
    errno = saved_errno;
}

void on_quit_signal(int sig, siginfo_t*, void*);

// Sets `flag` and wakes whoever polls resize_fd().
void raise_flag(std::atomic<bool>& flag) {
    const int saved_errno = errno;
    flag.store(true);
    if (g_wake_pipe[1] >= 0) {
        const char b = 0;
        [[maybe_unused]] const ssize_t n =
            ::write(g_wake_pipe[1], &b, 1);  // full pipe: already woken
    }
    errno = saved_errno;
}

// The orderly end took too long: the process ends by the signal that asked for it.
void on_quit_backstop(int) {
    const int sig = g_quit_signal.load();
    set_default(sig);
    ::raise(sig);
}

void on_quit_signal(int sig, siginfo_t* info, void* ctx) {
    const int saved_errno = errno;
    if (!g_orderly_quit.load()) {
        on_exit_signal(sig, info, ctx);
        errno = saved_errno;
        return;
    }
    restore_terminal();
    int none = 0;
    if (!g_quit_signal.compare_exchange_strong(none, sig)) {
        // Asked twice: the orderly end is taking too long for the sender.
        set_default(sig);
        ::raise(sig);
    }
    struct sigaction backstop {};
    backstop.sa_handler = on_quit_backstop;
    sigemptyset(&backstop.sa_mask);
    ::sigaction(SIGALRM, &backstop, nullptr);
    ::alarm(kQuitBackstopSeconds);
    if (g_wake_pipe[1] >= 0) {
        const char b = 0;
        [[maybe_unused]] const ssize_t n = ::write(g_wake_pipe[1], &b, 1);
    }
    errno = saved_errno;
}

void on_resize_signal(int) {
    raise_flag(g_resized);
}

// Job control: the thread that draws hands the terminal back before the process stops (a
// handler here could tear a frame another thread is writing), and takes it again after.
void on_stop_signal(int) {
    raise_flag(g_stop_requested);
}

void on_continue_signal(int) {
    raise_flag(g_continued);
}

// The hand-back bytes and the saved settings; 0 or the errno of a failed tcsetattr.
int put_back() {
    write_all(g_out_fd, esc::restore_all);
    while (::tcsetattr(g_in_fd, TCSANOW, &g_saved) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

[[noreturn]] void on_terminate() {
    restore_terminal();
    if (g_prev_terminate != nullptr) g_prev_terminate();
    std::abort();
}

zx::Result<void> ensure_wake_pipe() {
    if (g_wake_pipe[0] >= 0) return {};
    if (::pipe2(g_wake_pipe.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        const int e = errno;
        g_wake_pipe = {-1, -1};
        return zx::fail("cannot create the resize pipe", std::system_category().message(e));
    }
    return {};
}

// Handlers run on it, so a stack overflow on this thread still restores.
void ensure_alt_stack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
        current.ss_size >= kAltStackSize) {
        return;
    }
    stack_t ours{};
    ours.ss_sp = g_alt_stack.data();
    ours.ss_size = g_alt_stack.size();
    ours.ss_flags = 0;
    ::sigaltstack(&ours, nullptr);
}

zx::Result<void> install(std::size_t slot, int sig, void (*action)(int, siginfo_t*, void*),
                         void (*plain)(int)) {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    for (const int s : kExitSignals)
        sigaddset(&sa.sa_mask, s);
    sigaddset(&sa.sa_mask, SIGWINCH);
    sa.sa_flags = SA_ONSTACK;
    if (action != nullptr) {
        sa.sa_flags |= SA_SIGINFO;
        sa.sa_sigaction = action;
    } else {
        sa.sa_flags |= SA_RESTART;
        sa.sa_handler = plain;
    }
    Installed& rec = g_installed[slot];
    rec.sig = sig;
    if (::sigaction(sig, nullptr, &rec.prev) != 0) {
        return zx::fail("cannot read a signal disposition", std::system_category().message(errno));
    }
    // An exit signal ignored on purpose (nohup) stays ignored, and so do job-control stops.
    if ((action == on_exit_signal || action == on_quit_signal || plain == on_stop_signal) &&
        !(rec.prev.sa_flags & SA_SIGINFO) && rec.prev.sa_handler == SIG_IGN) {
        return {};
    }
    if (::sigaction(sig, &sa, nullptr) != 0) {
        return zx::fail("cannot install a signal handler", std::system_category().message(errno));
    }
    rec.active = true;
    return {};
}

}  // namespace

zx::Result<void> arm_restore(int in_fd, int out_fd, const termios& saved) {
    if (g_held.exchange(true)) return zx::fail("the terminal is already taken over");
    if (auto r = ensure_wake_pipe(); !r) {
        g_held.store(false);
        return r;
    }
    ensure_alt_stack();
    g_saved = saved;
    g_in_fd = in_fd;
    g_out_fd = out_fd;
    g_state.store(kArmed);

    std::size_t slot = 0;
    zx::Result<void> result;
    for (const int sig : kFatalSignals) {
        if (result) result = install(slot++, sig, on_fatal_signal, nullptr);
    }
    for (const int sig : kExitSignals) {
        const bool orderly =
            std::find(kQuitSignals.begin(), kQuitSignals.end(), sig) != kQuitSignals.end();
        if (result)
            result = install(slot++, sig, orderly ? on_quit_signal : on_exit_signal, nullptr);
    }
    if (result) result = install(slot++, SIGWINCH, nullptr, on_resize_signal);
    if (result) result = install(slot++, SIGTSTP, nullptr, on_stop_signal);
    if (result) result = install(slot++, SIGCONT, nullptr, on_continue_signal);
    if (!result) {
        g_state.store(kIdle);
        disarm_restore();
        return result;
    }
    ::signal(SIGPIPE, SIG_IGN);
    g_prev_terminate = std::set_terminate(on_terminate);
    zx::set_fatal_cleanup([]() noexcept { restore_terminal(); });
    return {};
}

int restore_terminal() noexcept {
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    int expected = kArmed;
    if (!g_state.compare_exchange_strong(expected, kRestoring)) {
        // A signal that interrupted this thread's own restore (a quit and a
        // SIGTERM at once) would wait for a frame that cannot go on before the
        // process dies: finish the job here instead.
        if (expected == kRestoring && g_restorer.load() == self) return put_back();
        // Another thread is mid-restore: give it a moment before this one
        // lets the process die.
        for (int i = 0; i < 500 && g_state.load() == kRestoring; ++i)
            sleep_ms(2);
        return 0;
    }
    g_restorer.store(self);
    const int err = put_back();
    g_restorer.store(0);
    g_state.store(kIdle);
    return err;
}

void disarm_restore() {
    if (!g_held.load()) return;
    for (auto& i : g_installed) {
        if (i.active) ::sigaction(i.sig, &i.prev, nullptr);
        i.active = false;
    }
    if (std::get_terminate() == on_terminate) std::set_terminate(g_prev_terminate);
    g_prev_terminate = nullptr;
    zx::set_fatal_cleanup(nullptr);
    g_held.store(false);
}

int resize_fd() {
    return g_wake_pipe[0];
}

bool take_resize() {
    return g_resized.exchange(false);
}

void drain_signal_pipe() {
    if (g_wake_pipe[0] < 0) return;
    std::array<char, 64> sink{};
    while (::read(g_wake_pipe[0], sink.data(), sink.size()) > 0) {
    }
}

bool take_stop_request() {
    return g_stop_requested.exchange(false);
}

bool take_continued() {
    return g_continued.exchange(false);
}

void set_orderly_quit(bool on) {
    g_orderly_quit.store(on);
}

int take_quit_request() {
    const int sig = g_quit_signal.load();
    // Taken once; the value stays, so a second signal still finds it set.
    if (sig == 0 || g_quit_taken.exchange(true)) return 0;
    return sig;
}

bool quit_requested() {
    return g_quit_signal.load() != 0;
}

bool stop_process() {
    const Installed* ours = find_installed(SIGTSTP);
    // Started with job-control stops ignored (no job-control shell to continue it): stay.
    if (ours == nullptr || g_state.load() != kArmed) return false;
    put_back();
    struct sigaction current {};
    ::sigaction(SIGTSTP, nullptr, &current);
    set_default(SIGTSTP);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::pthread_sigmask(SIG_UNBLOCK, &tstp, nullptr);
    // Stops every thread until SIGCONT; an orphaned process group is not stopped at all.
    ::raise(SIGTSTP);
    ::sigaction(SIGTSTP, &current, nullptr);
    return true;
}

}  // namespace term::detail
