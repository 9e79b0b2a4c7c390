/*
 * Wraps an epoll instance and an eventfd so that one thread can wait on many sockets and still be
 * woken by others. Poller::create() registers the eventfd under a reserved token; Waker::wake()
 * writes to it, and wait() drains it without reporting an event. The waker is shared, so its
 * descriptor stays open until the last owner drops it, even after the poller has closed its epoll
 * descriptor.
 */
#include "client-api/net/poller.hpp"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <utility>

#include "client-api/net/tcp.hpp"

namespace zx::net {
namespace {

// The waker's registration; no socket of a caller may use it.
constexpr std::uint64_t kWakerToken = UINT64_MAX;

std::unexpected<Error> os_error(int err) {
    return std::unexpected(Error(system_error_text(err)));
}

std::uint32_t epoll_mask(Interest interest) {
    std::uint32_t mask = 0;
    if (interest.readable) mask |= EPOLLIN;
    if (interest.writable) mask |= EPOLLOUT;
    return mask;
}

Result<void> control(int epfd, int op, int fd, std::uint64_t token, Interest interest) {
    epoll_event ev{};
    ev.events = epoll_mask(interest);
    ev.data.u64 = token;
    if (::epoll_ctl(epfd, op, fd, &ev) != 0) return os_error(errno);
    return {};
}

}  // namespace

Waker::~Waker() {
    if (fd_ >= 0) ::close(fd_);
}

Result<void> Waker::wake() const {
    const std::uint64_t one = 1;
    for (;;) {
        if (::write(fd_, &one, sizeof one) == static_cast<ssize_t>(sizeof one)) return {};
        if (errno == EINTR) continue;
        // A full counter means a wake-up is already pending.
        if (errno == EAGAIN) return {};
        return os_error(errno);
    }
}

Result<Poller> Poller::create() {
    const int epfd = ::epoll_create1(EPOLL_CLOEXEC);
    if (epfd < 0) return os_error(errno);
    const int efd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (efd < 0) {
        // close() may change errno, so the cause is saved first.
        const int err = errno;
        ::close(epfd);
        return os_error(err);
    }
    // From here p owns both descriptors, so a failed registration closes them on return.
    Poller p(epfd, std::make_shared<Waker>(efd));
    if (auto r = control(epfd, EPOLL_CTL_ADD, efd, kWakerToken, Interest{true, false}); !r) {
        return std::unexpected(r.error());
    }
    return p;
}

Poller::Poller(Poller&& other) noexcept
    : epfd_(std::exchange(other.epfd_, -1)), waker_(std::move(other.waker_)) {}

Poller& Poller::operator=(Poller&& other) noexcept {
    if (this != &other) {
        if (epfd_ >= 0) ::close(epfd_);
        epfd_ = std::exchange(other.epfd_, -1);
        waker_ = std::move(other.waker_);
    }
    return *this;
}

Poller::~Poller() {
    if (epfd_ >= 0) ::close(epfd_);
}

Result<void> Poller::add(int fd, std::uint64_t token, Interest interest) {
    return control(epfd_, EPOLL_CTL_ADD, fd, token, interest);
}

// Replaces the token as well as the interest, so the caller passes the token again even when it
// stays the same.
Result<void> Poller::modify(int fd, std::uint64_t token, Interest interest) {
    return control(epfd_, EPOLL_CTL_MOD, fd, token, interest);
}

Result<void> Poller::remove(int fd) {
    if (::epoll_ctl(epfd_, EPOLL_CTL_DEL, fd, nullptr) != 0) return os_error(errno);
    return {};
}

Result<void> Poller::wait(std::vector<PollEvent>& out,
                          std::optional<std::chrono::milliseconds> timeout) {
    out.clear();
    int ms = -1;
    if (timeout) {
        // A negative timeout becomes 0, since epoll_wait would take -1 as no limit; the cap of one
        // day, 86400000 ms, fits an int.
        ms = static_cast<int>(std::clamp<std::int64_t>(timeout->count(), 0, 24 * 3600 * 1000));
    }
    // At most 16 events come back per call. Registrations are level-triggered, so descriptors left
    // out are still ready at the next wait.
    std::array<epoll_event, 16> events{};
    int n = 0;
    for (;;) {
        n = ::epoll_wait(epfd_, events.data(), static_cast<int>(events.size()), ms);
        if (n >= 0) break;
        // An interrupted wait counts as an early return; callers loop anyway.
        if (errno == EINTR) return {};
        return os_error(errno);
    }
    for (int i = 0; i < n; ++i) {
        const epoll_event& ev = events[static_cast<std::size_t>(i)];
        if (ev.data.u64 == kWakerToken) {
            std::uint64_t count = 0;
            // One read resets the counter to zero, so several wakes before it end one wait; left
            // unread, it would end every later wait at once.
            while (::read(waker_->fd(), &count, sizeof count) < 0 && errno == EINTR) {
            }
            continue;
        }
        // epoll reports errors and hang-ups even when neither interest is set, so a caller must
        // expect an event with only `error` true.
        out.push_back(PollEvent{ev.data.u64, (ev.events & EPOLLIN) != 0,
                                (ev.events & EPOLLOUT) != 0,
                                (ev.events & (EPOLLERR | EPOLLHUP)) != 0});
    }
    return {};
}

}  // namespace zx::net
