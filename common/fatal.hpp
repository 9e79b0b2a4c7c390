#pragma once
// Ending the process on an error nothing can recover from (a thread that cannot be created),
// from any thread, with the message where the user can read it.

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace zx {

// Runs first when the process ends this way. Whoever holds the screen (the terminal layer, while
// it has the alternate screen up) installs its hand-back here, so the message lands on the
// user's own screen rather than on one about to vanish. Async-signal-safe work only.
using FatalCleanup = void (*)() noexcept;

inline std::atomic<FatalCleanup>& fatal_cleanup_slot() {
    static std::atomic<FatalCleanup> slot{nullptr};
    return slot;
}

inline void set_fatal_cleanup(FatalCleanup cleanup) {
    fatal_cleanup_slot().store(cleanup);
}

// The cleanup, then `message` and a newline on standard error, then exit status 1. Nothing is
// destroyed on the way out: other threads may still be using it.
[[noreturn]] inline void fatal_exit(std::string_view message) noexcept {
    if (const FatalCleanup cleanup = fatal_cleanup_slot().load()) cleanup();
    for (std::string_view part : {message, std::string_view("\n")}) {
        while (!part.empty()) {
            const ssize_t n = ::write(STDERR_FILENO, part.data(), part.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            part.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    std::_Exit(EXIT_FAILURE);
}

}  // namespace zx
