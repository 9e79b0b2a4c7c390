#pragma once
// Readiness poller over epoll for one thread's non-blocking sockets, with a waker that any
// thread can trigger to end a wait early.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/error.hpp"

namespace zx::net {

struct Interest {
    bool readable = false;
    bool writable = false;
    bool operator==(const Interest&) const = default;
};

struct PollEvent {
    std::uint64_t token = 0;  // as given at registration
    bool readable = false;
    bool writable = false;
    bool error = false;  // error or hang-up on the descriptor
};

// Ends a poller's current or next wait; shared with other threads, usable after the
// poller is gone (the wake then does nothing).
class Waker {
  public:
    explicit Waker(int event_fd) : fd_(event_fd) {}
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    ~Waker();

    Result<void> wake() const;
    int fd() const { return fd_; }

  private:
    int fd_;
};

class Poller {
  public:
    static Result<Poller> create();

    Poller(Poller&& other) noexcept;
    Poller& operator=(Poller&& other) noexcept;
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;
    ~Poller();

    Result<void> add(int fd, std::uint64_t token, Interest interest);
    Result<void> modify(int fd, std::uint64_t token, Interest interest);
    Result<void> remove(int fd);

    // Waits until a registered descriptor is ready, the waker fires, or the timeout passes
    // (none: without limit; zero: just looks). `out` is cleared and receives the ready
    // descriptors; a wake-up alone leaves it empty.
    Result<void> wait(std::vector<PollEvent>& out,
                      std::optional<std::chrono::milliseconds> timeout);

    std::shared_ptr<Waker> waker() const { return waker_; }

  private:
    Poller(int epoll_fd, std::shared_ptr<Waker> waker)
        : epfd_(epoll_fd), waker_(std::move(waker)) {}

    int epfd_ = -1;
    std::shared_ptr<Waker> waker_;
};

}  // namespace zx::net
