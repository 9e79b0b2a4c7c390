#pragma once
// A receive buffer that the frames read into it can outlive: every holder of a frame keeps a
// count on its block, and the block goes when the reader and the last holder have let go.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace zx::net {

class ByteBlock {
  public:
    // Blocks alive, counted by whoever wants to bound them; shared, since blocks outlive
    // their reader.
    using Count = std::shared_ptr<std::atomic<std::size_t>>;

    // A block of `capacity` bytes, held once by the caller; counted in `live` while it exists.
    static ByteBlock* create(std::size_t capacity, Count live = nullptr) {
        void* raw = ::operator new (sizeof(ByteBlock) + capacity, std::align_val_t{kAlign});
        return new (raw) ByteBlock(capacity, std::move(live));
    }

    std::byte* data() { return reinterpret_cast<std::byte*>(this + 1); }
    const std::byte* data() const { return reinterpret_cast<const std::byte*>(this + 1); }
    std::size_t capacity() const { return capacity_; }

    void retain(std::uint32_t n = 1) { holds_.fetch_add(n, std::memory_order_relaxed); }
    // The last release frees the block; what its holders read happens before that.
    void release(std::uint32_t n = 1) {
        if (holds_.fetch_sub(n, std::memory_order_acq_rel) == n) {
            this->~ByteBlock();
            ::operator delete (static_cast<void*>(this), std::align_val_t{kAlign});
        }
    }
    // True when someone besides the caller's one hold still reads it.
    bool shared() const { return holds_.load(std::memory_order_acquire) > 1; }

  private:
    // Records are read in place; a cache line keeps the bytes as aligned as the wire wants.
    static constexpr std::size_t kAlign = 64;

    ByteBlock(std::size_t capacity, Count live) : capacity_(capacity), live_(std::move(live)) {
        if (live_) live_->fetch_add(1, std::memory_order_relaxed);
    }
    ~ByteBlock() {
        if (live_) live_->fetch_sub(1, std::memory_order_relaxed);
    }

    alignas(kAlign) std::atomic<std::uint32_t> holds_{1};
    std::size_t capacity_;
    Count live_;
};
static_assert(sizeof(ByteBlock) % 64 == 0);

// One hold on a block, given back when dropped.
class BlockHold {
  public:
    BlockHold() = default;
    // Takes a new hold on `b`.
    explicit BlockHold(ByteBlock& b) : b_(&b) { b.retain(); }
    BlockHold(const BlockHold& o) : b_(o.b_) {
        if (b_) b_->retain();
    }
    BlockHold(BlockHold&& o) noexcept : b_(std::exchange(o.b_, nullptr)) {}
    BlockHold& operator=(BlockHold o) noexcept {
        std::swap(b_, o.b_);
        return *this;
    }
    ~BlockHold() {
        if (b_) b_->release();
    }

    // Wraps a hold the caller already took.
    static BlockHold adopt(ByteBlock* b) {
        BlockHold h;
        h.b_ = b;
        return h;
    }

    ByteBlock* get() const { return b_; }
    explicit operator bool() const { return b_ != nullptr; }
    bool operator==(const BlockHold& o) const { return b_ == o.b_; }

  private:
    ByteBlock* b_ = nullptr;
};

}  // namespace zx::net
