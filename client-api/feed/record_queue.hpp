#pragma once
// The bounded queue that carries fixed-size feed records from the relay receiver to its
// consumer without copying them: a queued record is where its bytes lie in a receive block,
// and the queue holds the block until the record is read. The sender never blocks; a whole
// receive's worth of records is queued under one lock.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>

#include "client-api/net/byte_block.hpp"
#include "client-api/wire/layout.hpp"
#include "common/channel.hpp"

namespace zx::api {

namespace detail {

// A queued record: its bytes, and the block they are in (held once per queued record).
struct QueuedRecord {
    net::ByteBlock* block;
    const std::byte* bytes;
};

// Gives back the holds of a run of records; neighbours in one block give theirs back at once.
inline void release_records(const QueuedRecord* first, std::size_t n) {
    for (std::size_t i = 0; i < n;) {
        net::ByteBlock* b = first[i].block;
        std::uint32_t same = 1;
        while (i + same < n && first[i + same].block == b)
            ++same;
        b->release(same);
        i += same;
    }
}

struct RecordRing {
    explicit RecordRing(std::size_t cap) : capacity(cap) {}
    ~RecordRing() { drop_all(); }

    std::mutex mu;
    std::condition_variable ready;
    // Grows by doubling up to `capacity`: a consumer that keeps up keeps the ring small and
    // its slots warm in cache. Shared so that a consumer reading records in place keeps the
    // old storage alive across a growth.
    std::shared_ptr<QueuedRecord[]> slots;
    std::size_t slot_count = 0;
    std::size_t head = 0;
    std::size_t count = 0;
    const std::size_t capacity;
    std::size_t waiting = 0;
    bool sender = true;
    bool receiver = true;

    QueuedRecord& at(std::size_t i) {
        std::size_t k = head + i;
        if (k >= slot_count) k -= slot_count;
        return slots[k];
    }

    // False when the queue holds `capacity` records.
    bool room_for_one() {
        if (count < slot_count) return true;
        if (slot_count >= capacity) return false;
        const std::size_t grown = std::min(capacity, std::max<std::size_t>(16, slot_count * 2));
        std::shared_ptr<QueuedRecord[]> next(new QueuedRecord[grown]);
        for (std::size_t i = 0; i < count; ++i)
            next[i] = at(i);
        slots = std::move(next);
        slot_count = grown;
        head = 0;
        return true;
    }

    void drop_front(std::size_t n) {
        head += n;
        if (head >= slot_count) head -= slot_count;
        count -= n;
    }

    void drop_all() {
        for (std::size_t i = 0; i < count; ++i)
            at(i).block->release();
        head = 0;
        count = 0;
    }
};

}  // namespace detail

// One record taken out of a queue; its bytes stay valid while it lives.
template <class T>
class Held {
  public:
    Held(net::BlockHold hold, const std::byte* bytes) : hold_(std::move(hold)), bytes_(bytes) {}
    wire::View<T> view() const { return wire::View<T>(bytes_); }
    T decode() const { return view().decode(); }

  private:
    net::BlockHold hold_;
    const std::byte* bytes_;
};

template <class T>
class RecordSender {
  public:
    RecordSender() = default;
    explicit RecordSender(std::shared_ptr<detail::RecordRing> r) : r_(std::move(r)) {}
    RecordSender(RecordSender&&) noexcept = default;
    RecordSender& operator=(RecordSender&& o) noexcept {
        if (this != &o) {
            reset();
            r_ = std::move(o.r_);
        }
        return *this;
    }
    ~RecordSender() { reset(); }

    // Queues each record (wire::size_of<T> bytes at each address, all inside `block`) in
    // order; a record that finds the queue full or the receiver gone is dropped. Each queued
    // record holds the block. Returns how many were queued.
    std::size_t offer(net::ByteBlock& block, std::span<const std::byte* const> records) const {
        if (!r_ || records.empty()) return 0;
        std::size_t queued = 0;
        bool wake = false;
        {
            std::lock_guard lk(r_->mu);
            if (!r_->receiver) return 0;
            for (const std::byte* src : records) {
                if (!r_->room_for_one()) break;  // nothing leaves while the lock is held
                r_->at(r_->count) = detail::QueuedRecord{&block, src};
                ++r_->count;
                ++queued;
            }
            // Held before the consumer can see them, since it gives holds back as it reads.
            if (queued > 0) block.retain(static_cast<std::uint32_t>(queued));
            wake = queued > 0 && r_->waiting > 0;
        }
        if (wake) r_->ready.notify_one();
        return queued;
    }

    // Queues a copy of one record (for tests and tools; the receiver queues in place).
    bool try_send(const T& record) const {
        net::ByteBlock* block = net::ByteBlock::create(wire::size_of<T>);
        wire::encode_at(record, block->data());
        const std::byte* p = block->data();
        const bool queued = offer(*block, std::span(&p, 1)) == 1;
        block->release();
        return queued;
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
    std::shared_ptr<detail::RecordRing> r_;
};

template <class T>
class RecordReceiver {
  public:
    using Recv = std::pair<std::optional<Held<T>>, chan::RecvError>;

    RecordReceiver() = default;
    explicit RecordReceiver(std::shared_ptr<detail::RecordRing> r) : r_(std::move(r)) {}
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

    // Calls `read(wire::View<T>)` on up to `max` waiting records in order, in place and
    // outside the lock, then removes them; returns how many were read. The sender may keep
    // adding records meanwhile; those read are not written over before they are removed.
    template <class Read>
    std::size_t drain(std::size_t max, Read&& read) {
        if (!r_) return 0;
        std::shared_ptr<detail::QueuedRecord[]> slots;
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
        const std::size_t first = std::min(n, slot_count - head);
        for (std::size_t i = 0; i < first; ++i)
            read(wire::View<T>(slots[head + i].bytes));
        for (std::size_t i = 0; i < n - first; ++i)
            read(wire::View<T>(slots[i].bytes));
        detail::release_records(slots.get() + head, first);
        detail::release_records(slots.get(), n - first);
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
        {
            std::lock_guard lk(r_->mu);
            r_->receiver = false;
            r_->drop_all();
        }
        r_.reset();
    }

  private:
    Recv take_locked() {
        if (r_->count > 0) {
            const detail::QueuedRecord q = r_->at(0);
            r_->drop_front(1);
            return {Held<T>(net::BlockHold::adopt(q.block), q.bytes), chan::RecvError::Empty};
        }
        return {std::nullopt, r_->sender ? chan::RecvError::Empty : chan::RecvError::Disconnected};
    }

    std::shared_ptr<detail::RecordRing> r_;
};

template <class T>
std::pair<RecordSender<T>, RecordReceiver<T>> record_queue(std::size_t capacity) {
    auto r = std::make_shared<detail::RecordRing>(capacity);
    return {RecordSender<T>(r), RecordReceiver<T>(r)};
}

}  // namespace zx::api
