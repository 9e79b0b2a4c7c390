#pragma once
// Waking a thread that waits for work: `Waker` for a thread that sleeps in poll(2) beside
// other descriptors (an eventfd), `Wakeup` for one that sleeps on several queues at once.

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace zx {

// One eventfd: notify() from any thread (and from a signal handler), fd() into poll(2),
// drain() once woken. Without an eventfd (the system refused one) it is not valid() and
// notify() does nothing; a waiter must then not wait on it alone.
class Waker {
  public:
    Waker() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~Waker() {
        if (fd_ >= 0) ::close(fd_);
    }
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void notify() const {
        if (fd_ < 0) return;
        const std::uint64_t one = 1;
        // A counter this full already wakes the waiter; nothing is lost by failing.
        while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
    // Takes every pending notification; true if there was one.
    bool drain() const {
        if (fd_ < 0) return false;
        std::uint64_t count = 0;
        for (;;) {
            const ssize_t n = ::read(fd_, &count, sizeof count);
            if (n == static_cast<ssize_t>(sizeof count)) return count > 0;
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
    }

  private:
    int fd_ = -1;
};

// An event count: producers notify() after they queue work; a consumer reads epoch()
// before it looks for work and, finding none, waits for the epoch to move on. A notify
// between the look and the wait is never lost.
class Wakeup {
  public:
    std::uint64_t epoch() const {
        std::lock_guard lock(mu_);
        return epoch_;
    }
    void notify() {
        {
            std::lock_guard lock(mu_);
            ++epoch_;
        }
        cv_.notify_all();
    }
    // The epoch when it moved past `seen`, or the same `seen` at the deadline.
    std::uint64_t wait_until(std::uint64_t seen, std::chrono::steady_clock::time_point deadline) {
        std::unique_lock lock(mu_);
        cv_.wait_until(lock, deadline, [&] { return epoch_ != seen; });
        return epoch_;
    }

  private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::uint64_t epoch_ = 0;
};

}  // namespace zx
