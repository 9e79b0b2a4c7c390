#pragma once
// The bounded queue that carries fixed-size feed records from the relay receiver to its
// consumer: records are copied straight from the receive buffer into ring slots, a whole
// receive's worth under one lock, and the sender never blocks.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "common/channel.hpp"

namespace zx::api {

namespace detail {

template <class T>
struct RecordRing {
    explicit RecordRing(std::size_t cap) : capacity(cap) {}

    std::mutex mu;
    std::condition_variable ready;
    // Grows by doubling up to `capacity`: a consumer that keeps up keeps the ring small and
    // its slots warm in cache. Shared so that a consumer reading records in place keeps
    // the old storage alive across a growth.
    std::shared_ptr<T[]> slots;
    std::size_t slot_count = 0;
    std::size_t head = 0;
    std::size_t count = 0;
    const std::size_t capacity;
    std::size_t waiting = 0;
    bool sender = true;
    bool receiver = true;

    T& at(std::size_t i) {
        std::size_t k = head + i;
        if (k >= slot_count) k -= slot_count;
        return slots[k];
    }

    // False when the queue holds `capacity` records.
    bool room_for_one() {
        if (count < slot_count) return true;
        if (slot_count >= capacity) return false;
        const std::size_t grown = std::min(capacity, std::max<std::size_t>(16, slot_count * 2));
        std::shared_ptr<T[]> next(new T[grown]);
        copy_out(std::span(next.get(), count));
        slots = std::move(next);
        slot_count = grown;
        head = 0;
        return true;
    }

    // Copies the first out.size() records (at most `count`) without removing them.
    void copy_out(std::span<T> out) {
        const std::size_t first = std::min(out.size(), slot_count - head);
        if (first > 0) std::memcpy(out.data(), slots.get() + head, first * sizeof(T));
        if (out.size() > first) {
            std::memcpy(out.data() + first, slots.get(), (out.size() - first) * sizeof(T));
        }
    }

    void drop_front(std::size_t n) {
        head += n;
        if (head >= slot_count) head -= slot_count;
        count -= n;
    }
};

}  // namespace detail

template <class T>
class RecordSender {
    static_assert(std::is_trivially_copyable_v<T>);

  public:
    RecordSender() = default;
    explicit RecordSender(std::shared_ptr<detail::RecordRing<T>> r) : r_(std::move(r)) {}
    RecordSender(RecordSender&&) noexcept = default;
    RecordSender& operator=(RecordSender&& o) noexcept {
        if (this != &o) {
            reset();
            r_ = std::move(o.r_);
        }
        return *this;
    }
    ~RecordSender() { reset(); }

    // Queues each record (sizeof(T) bytes at each address) in order; a record that finds
    // the queue full or the receiver gone is dropped. Returns how many were queued.
    std::size_t offer(std::span<const std::byte* const> records) const {
        if (!r_ || records.empty()) return 0;
        std::size_t queued = 0;
        bool wake = false;
        {
            std::lock_guard lk(r_->mu);
            if (!r_->receiver) return 0;
            for (const std::byte* src : records) {
                if (!r_->room_for_one()) break;  // nothing leaves while the lock is held
                std::memcpy(&r_->at(r_->count), src, sizeof(T));
                ++r_->count;
                ++queued;
            }
            wake = queued > 0 && r_->waiting > 0;
        }
        if (wake) r_->ready.notify_one();
        return queued;
    }
    bool try_send(const T& record) const {
        const std::byte* p = std::as_bytes(std::span(&record, 1)).data();
        return offer(std::span(&p, 1)) == 1;
    }

    // Drops this end; the receiver sees disconnection once the queue is empty.
    void reset() {
        if (!r_) return;
        bool wake = false;
        {
            std::lock_guard lk(r_->mu);
            r_->sender = false;
            wake = r_->waiting > 0;
        }
        if (wake) r_->ready.notify_all();
        r_.reset();
    }

  private:
    std::shared_ptr<detail::RecordRing<T>> r_;
};

template <class T>
class RecordReceiver {
  public:
    using Recv = std::pair<std::optional<T>, chan::RecvError>;

    RecordReceiver() = default;
    explicit RecordReceiver(std::shared_ptr<detail::RecordRing<T>> r) : r_(std::move(r)) {}
    RecordReceiver(RecordReceiver&&) noexcept = default;
    RecordReceiver& operator=(RecordReceiver&& o) noexcept {
        if (this != &o) {
            reset();
            r_ = std::move(o.r_);
        }
        return *this;
    }
    ~RecordReceiver() { reset(); }

    // Records still queued are delivered before disconnection is reported.
    Recv try_recv() {
        if (!r_) return {std::nullopt, chan::RecvError::Disconnected};
        std::lock_guard lk(r_->mu);
        return take_locked();
    }

    template <class Clock, class Dur>
    Recv recv_until(std::chrono::time_point<Clock, Dur> deadline) {
        if (!r_) return {std::nullopt, chan::RecvError::Disconnected};
        std::unique_lock lk(r_->mu);
        ++r_->waiting;
        r_->ready.wait_until(lk, deadline, [&] { return r_->count > 0 || !r_->sender; });
        --r_->waiting;
        auto r = take_locked();
        if (!r.first && r.second == chan::RecvError::Empty) r.second = chan::RecvError::Timeout;
        return r;
    }
    template <class Rep, class Period>
    Recv recv_timeout(std::chrono::duration<Rep, Period> d) {
        return recv_until(std::chrono::steady_clock::now() + d);
    }

    // Calls `read(const T&)` on up to `max` waiting records in order, in place and outside
    // the lock, then removes them; returns how many were read. The sender may keep adding
    // records meanwhile; those read are not written over before they are removed.
    template <class Read>
    std::size_t drain(std::size_t max, Read&& read) {
        if (!r_) return 0;
        std::shared_ptr<T[]> slots;
        std::size_t head = 0;
        std::size_t slot_count = 0;
        std::size_t n = 0;
        {
            std::lock_guard lk(r_->mu);
            n = std::min(max, r_->count);
            if (n == 0) return 0;
            slots = r_->slots;
            head = r_->head;
            slot_count = r_->slot_count;
        }
        for (std::size_t i = 0, k = head; i < n; ++i) {
            read(static_cast<const T&>(slots[k]));
            if (++k == slot_count) k = 0;
        }
        std::lock_guard lk(r_->mu);
        r_->drop_front(n);
        return n;
    }

    std::size_t size() const {
        if (!r_) return 0;
        std::lock_guard lk(r_->mu);
        return r_->count;
    }
    explicit operator bool() const { return r_ != nullptr; }

    // Drops this end and what is queued; the sender's records are refused from now on.
    void reset() {
        if (!r_) return;
        std::shared_ptr<T[]> dropped;
        {
            std::lock_guard lk(r_->mu);
            r_->receiver = false;
            dropped = std::move(r_->slots);
            r_->slot_count = 0;
            r_->head = 0;
            r_->count = 0;
        }
        r_.reset();
    }

  private:
    Recv take_locked() {
        if (r_->count > 0) {
            std::optional<T> v(r_->at(0));
            r_->drop_front(1);
            return {std::move(v), chan::RecvError::Empty};
        }
        return {std::nullopt, r_->sender ? chan::RecvError::Empty : chan::RecvError::Disconnected};
    }

    std::shared_ptr<detail::RecordRing<T>> r_;
};

template <class T>
std::pair<RecordSender<T>, RecordReceiver<T>> record_queue(std::size_t capacity) {
    auto r = std::make_shared<detail::RecordRing<T>>(capacity);
    return {RecordSender<T>(r), RecordReceiver<T>(r)};
}

}  // namespace zx::api
