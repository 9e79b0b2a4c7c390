#pragma once
// Multi-producer queues between threads: bounded or unbounded, non-blocking send (or a send
// that waits for room until a deadline), receive now or by a deadline, and disconnection when
// either side is gone. A receiver may name a `Waker` that every send rings, so one thread can
// sleep in poll(2) on several queues at once.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "common/wakeup.hpp"

namespace zx::chan {

enum class SendError { Full, Disconnected };
enum class RecvError { Empty, Timeout, Disconnected };

namespace detail {

template <class T>
struct Shared {
    explicit Shared(std::size_t cap) : capacity(cap) {}
    std::mutex mu;
    std::condition_variable ready;
    std::condition_variable room;  // senders waiting for a free place
    std::deque<T> items;
    const std::size_t capacity;
    std::size_t senders = 1;
    std::size_t receivers = 1;
    std::size_t waiting_senders = 0;
    std::shared_ptr<const Waker> listener;
};

}  // namespace detail

template <class T>
class Receiver;

template <class T>
class Sender {
  public:
    Sender() = default;
    explicit Sender(std::shared_ptr<detail::Shared<T>> s) : s_(std::move(s)) {}
    Sender(const Sender& o) : s_(o.s_) {
        if (s_) {
            std::lock_guard lk(s_->mu);
            ++s_->senders;
        }
    }
    Sender(Sender&& o) noexcept : s_(std::move(o.s_)) {}
    Sender& operator=(Sender o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~Sender() { reset(); }

    // Never blocks: a full queue or a gone receiver refuses the item.
    std::optional<SendError> try_send(T item) const {
        if (!s_) return SendError::Disconnected;
        std::unique_lock lk(s_->mu);
        return push_locked(lk, std::move(item));
    }
    // Waits for a free place until `deadline`: for what must not be lost to a moment's
    // backlog, bounded so that a consumer that is gone for good cannot hold the sender.
    template <class Clock, class Dur>
    std::optional<SendError> send_until(T item,
                                        std::chrono::time_point<Clock, Dur> deadline) const {
        if (!s_) return SendError::Disconnected;
        std::unique_lock lk(s_->mu);
        ++s_->waiting_senders;
        s_->room.wait_until(lk, deadline,
                            [&] { return s_->receivers == 0 || s_->items.size() < s_->capacity; });
        --s_->waiting_senders;
        return push_locked(lk, std::move(item));
    }
    bool send(T item) const { return !try_send(std::move(item)).has_value(); }
    // Moves as many of `items` as there is room for into the queue, in order, under one lock
    // and with one wake-up, so a consumer wakes once for a burst rather than once an item;
    // the rest are refused as `send` refuses them. Returns how many were taken.
    std::size_t send_all(std::vector<T>& items) const {
        if (!s_ || items.empty()) return 0;
        std::unique_lock lk(s_->mu);
        if (s_->receivers == 0) return 0;
        std::size_t taken = 0;
        while (taken < items.size() && s_->items.size() < s_->capacity) {
            s_->items.push_back(std::move(items[taken++]));
        }
        const std::shared_ptr<const Waker> listener = s_->listener;
        lk.unlock();
        if (taken > 0) {
            s_->ready.notify_one();
            if (listener) listener->notify();
        }
        return taken;
    }

    bool is_connected() const {
        if (!s_) return false;
        std::lock_guard lk(s_->mu);
        return s_->receivers > 0;
    }
    explicit operator bool() const { return s_ != nullptr; }

    // Items waiting now. For a queue's only producer the free room can only grow until
    // it sends again.
    std::size_t size() const {
        if (!s_) return 0;
        std::lock_guard lk(s_->mu);
        return s_->items.size();
    }
    std::size_t capacity() const { return s_ ? s_->capacity : 0; }

    // Drops this end; when it was the last sender, the receiver sees disconnection.
    void reset() {
        if (!s_) return;
        bool last = false;
        std::shared_ptr<const Waker> listener;
        {
            std::lock_guard lk(s_->mu);
            last = --s_->senders == 0;
            listener = s_->listener;
        }
        if (last) {
            s_->ready.notify_all();
            if (listener) listener->notify();
        }
        s_.reset();
    }

  private:
    // Takes the lock's ownership and releases it before waking anyone.
    std::optional<SendError> push_locked(std::unique_lock<std::mutex>& lk, T item) const {
        if (s_->receivers == 0) return SendError::Disconnected;
        if (s_->items.size() >= s_->capacity) return SendError::Full;
        s_->items.push_back(std::move(item));
        const std::shared_ptr<const Waker> listener = s_->listener;
        lk.unlock();
        s_->ready.notify_one();
        if (listener) listener->notify();
        return std::nullopt;
    }

    std::shared_ptr<detail::Shared<T>> s_;
};

template <class T>
class Receiver {
  public:
    Receiver() = default;
    explicit Receiver(std::shared_ptr<detail::Shared<T>> s) : s_(std::move(s)) {}
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    Receiver(Receiver&& o) noexcept : s_(std::move(o.s_)) {}
    Receiver& operator=(Receiver&& o) noexcept {
        if (this != &o) {
            reset();
            s_ = std::move(o.s_);
        }
        return *this;
    }
    ~Receiver() { reset(); }

    // Another receiving end of the same queue: each item goes to one of them.
    // Used where several workers watch one signal (the stop channel).
    Receiver clone() const {
        if (!s_) return Receiver();
        std::lock_guard lk(s_->mu);
        ++s_->receivers;
        return Receiver(s_);
    }

    // Items still queued are delivered before disconnection is reported.
    std::pair<std::optional<T>, RecvError> try_recv() {
        if (!s_) return {std::nullopt, RecvError::Disconnected};
        std::lock_guard lk(s_->mu);
        return take_locked();
    }

    template <class Clock, class Dur>
    std::pair<std::optional<T>, RecvError> recv_until(
        std::chrono::time_point<Clock, Dur> deadline) {
        if (!s_) return {std::nullopt, RecvError::Disconnected};
        std::unique_lock lk(s_->mu);
        s_->ready.wait_until(lk, deadline, [&] { return !s_->items.empty() || s_->senders == 0; });
        auto r = take_locked();
        if (!r.first && r.second == RecvError::Empty) r.second = RecvError::Timeout;
        return r;
    }
    template <class Rep, class Period>
    std::pair<std::optional<T>, RecvError> recv_timeout(std::chrono::duration<Rep, Period> d) {
        return recv_until(std::chrono::steady_clock::now() + d);
    }
    // Blocks until an item arrives or every sender is gone.
    std::optional<T> recv() {
        if (!s_) return std::nullopt;
        std::unique_lock lk(s_->mu);
        s_->ready.wait(lk, [&] { return !s_->items.empty() || s_->senders == 0; });
        return take_locked().first;
    }

    std::size_t size() const {
        if (!s_) return 0;
        std::lock_guard lk(s_->mu);
        return s_->items.size();
    }
    explicit operator bool() const { return s_ != nullptr; }

    // Rings `w` after every item sent from now on and when the last sender goes, so that a
    // thread waiting on several queues (and on other descriptors) sleeps on one eventfd.
    void set_listener(std::shared_ptr<const Waker> w) {
        if (!s_) return;
        std::lock_guard lk(s_->mu);
        s_->listener = std::move(w);
    }

    void reset() {
        if (!s_) return;
        std::deque<T> dropped;
        {
            std::lock_guard lk(s_->mu);
            if (--s_->receivers == 0) {
                dropped.swap(s_->items);
                s_->room.notify_all();
            }
        }
        s_.reset();
    }

  private:
    std::pair<std::optional<T>, RecvError> take_locked() {
        if (!s_->items.empty()) {
            std::optional<T> v(std::move(s_->items.front()));
            s_->items.pop_front();
            if (s_->waiting_senders > 0) s_->room.notify_one();
            return {std::move(v), RecvError::Empty};
        }
        return {std::nullopt, s_->senders == 0 ? RecvError::Disconnected : RecvError::Empty};
    }

    std::shared_ptr<detail::Shared<T>> s_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> bounded(std::size_t capacity) {
    auto s = std::make_shared<detail::Shared<T>>(capacity);
    return {Sender<T>(s), Receiver<T>(s)};
}

template <class T>
std::pair<Sender<T>, Receiver<T>> unbounded() {
    return bounded<T>(std::numeric_limits<std::size_t>::max());
}

}  // namespace zx::chan
