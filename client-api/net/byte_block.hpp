#pragma once
// A receive buffer that the frames read into it can outlive: every holder of a frame keeps a
// count on its block, and the block goes back to its pool (or is freed) when the reader and
// the last holder have let it go.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace zx::net {

class BlockPool;

class ByteBlock {
  public:
    // A block of at least `capacity` bytes, held once by the caller; from `pool` when given.
    static ByteBlock* create(std::size_t capacity, const std::shared_ptr<BlockPool>& pool = {});

    std::byte* data() { return reinterpret_cast<std::byte*>(this + 1); }
    const std::byte* data() const { return reinterpret_cast<const std::byte*>(this + 1); }
    std::size_t capacity() const { return capacity_; }

    void retain(std::uint32_t n = 1) { holds_.fetch_add(n, std::memory_order_relaxed); }
    // The last release gives the block back; what its holders read happens before that.
    void release(std::uint32_t n = 1) {
        if (holds_.fetch_sub(n, std::memory_order_acq_rel) == n) recycle();
    }
    // True when someone besides the caller's one hold still reads it.
    bool shared() const { return holds_.load(std::memory_order_acquire) > 1; }

  private:
    friend class BlockPool;
    // Records are read in place; a cache line keeps the bytes as aligned as the wire wants.
    static constexpr std::size_t kAlign = 64;

    explicit ByteBlock(std::size_t capacity) : capacity_(capacity) {}
    ~ByteBlock() = default;
    static ByteBlock* allocate(std::size_t capacity);
    void destroy();
    void recycle();

    alignas(kAlign) std::atomic<std::uint32_t> holds_{1};
    std::size_t capacity_;
    std::shared_ptr<BlockPool> pool_;  // while in use
};
static_assert(sizeof(ByteBlock) % 64 == 0);

// Blocks of one size that a reader and the holders of its frames pass around: a block given
// back is used again, warm, instead of being freed. Counts the blocks in use.
class BlockPool : public std::enable_shared_from_this<BlockPool> {
  public:
    explicit BlockPool(std::size_t block_size, std::size_t keep = 8)
        : block_size_(block_size), keep_(keep) {}
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    ~BlockPool();

    std::size_t block_size() const { return block_size_; }
    // Blocks handed out and not yet given back.
    std::size_t in_use() const { return in_use_.load(std::memory_order_relaxed); }

  private:
    friend class ByteBlock;
    ByteBlock* take();
    void give(ByteBlock* b);

    const std::size_t block_size_;
    const std::size_t keep_;
    std::atomic<std::size_t> in_use_{0};
    std::mutex mu_;
    std::vector<ByteBlock*> free_;
};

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
