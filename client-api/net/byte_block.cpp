/*
 * Hands out byte blocks whose header and storage share one aligned allocation, and reuses them
 * through a pool. `create` chooses pool or heap, and `recycle` follows the block's `pool_` to
 * return it the same way.
 */
#include "client-api/net/byte_block.hpp"

namespace zx::net {

ByteBlock* ByteBlock::allocate(std::size_t capacity) {
    void* raw = ::operator new (sizeof(ByteBlock) + capacity, std::align_val_t{kAlign});
    return new (raw) ByteBlock(capacity);
}

ByteBlock* ByteBlock::create(std::size_t capacity, const std::shared_ptr<BlockPool>& pool) {
    // A pooled block has the pool's full block size, so it may be larger than requested.
    if (pool && capacity <= pool->block_size()) return pool->take();
    return allocate(capacity);
}

void ByteBlock::destroy() {
    this->~ByteBlock();
    ::operator delete (static_cast<void*>(this), std::align_val_t{kAlign});
}

void ByteBlock::recycle() {
    // Moving the pointer out keeps the pool alive during `give` and leaves the idle block without
    // a reference to its own pool, which would otherwise form a cycle and never be freed.
    if (auto pool = std::move(pool_)) {
        pool->give(this);
    } else {
        destroy();
    }
}

BlockPool::~BlockPool() {
    for (ByteBlock* b : free_)
        b->destroy();
}

ByteBlock* BlockPool::take() {
    ByteBlock* b = nullptr;
    {
        std::lock_guard lk(mu_);
        if (!free_.empty()) {
            b = free_.back();
            free_.pop_back();
        }
    }
    if (b == nullptr) b = ByteBlock::allocate(block_size_);
    b->holds_.store(1, std::memory_order_relaxed);
    b->pool_ = shared_from_this();
    in_use_.fetch_add(1, std::memory_order_relaxed);
    return b;
}

void BlockPool::give(ByteBlock* b) {
    in_use_.fetch_sub(1, std::memory_order_relaxed);
    {
        std::lock_guard lk(mu_);
        // At most `keep_` idle blocks are retained; a surplus one is destroyed after the lock is
        // released.
        if (free_.size() < keep_) {
            free_.push_back(b);
            return;
        }
    }
    b->destroy();
}

}  // namespace zx::net
