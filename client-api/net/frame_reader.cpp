/*
 * Manages the memory behind the stream reader. Unread bytes lie between begin_ and end_ of one
 * block; space() picks where new bytes go and commit() makes them count by moving end_. The size
 * that next() or ready() leaves in expected_ tells space() how much room the whole frame needs.
 */
#include "client-api/net/frame_reader.hpp"

#include <cstring>

namespace zx::net {

FrameReader::FrameReader(const FrameReaderOptions& options)
    : options_(options), block_(ByteBlock::create(options.capacity, options.pool)) {
    options_.min_room = std::clamp<std::size_t>(options_.min_room, 1, options_.capacity);
}

FrameReader::FrameReader(FrameReader&& o) noexcept
    : options_(o.options_),
      block_(std::exchange(o.block_, nullptr)),
      begin_(o.begin_),
      end_(o.end_),
      expected_(o.expected_),
      since_(o.since_),
      last_commit_(o.last_commit_) {}

FrameReader::~FrameReader() {
    if (block_) block_->release();
}

std::span<std::byte> FrameReader::space(std::size_t at_most) {
    // Rewinding lets new bytes overwrite frames already handed out, so it waits until no one else
    // holds the block.
    if (begin_ == end_ && begin_ > 0 && !block_->shared()) begin_ = end_ = 0;
    const std::size_t need = expected_ ? expected_->total : 0;
    const std::size_t cap = block_->capacity();
    // With the defaults, end_ at 50000 leaves 15536 bytes, less than the 16384 of min_room, so the
    // pending bytes move first.
    if (cap - end_ < options_.min_room || cap - begin_ < need) relocate(need);
    const std::size_t room = block_->capacity() - end_;
    return {block_->data() + end_, std::min(std::max<std::size_t>(at_most, 1), room)};
}

void FrameReader::relocate(std::size_t need) {
    const std::size_t pending = buffered();
    // Room for the frame at the front, and for at least min_room more bytes in any case.
    const std::size_t cap = std::max({options_.capacity, need, pending + options_.min_room});
    if (!block_->shared() && block_->capacity() >= cap) {
        if (pending > 0 && begin_ > 0)
            std::memmove(block_->data(), block_->data() + begin_, pending);
    } else {
        ByteBlock* fresh = ByteBlock::create(cap, options_.pool);
        if (pending > 0) std::memcpy(fresh->data(), block_->data() + begin_, pending);
        // The copy above must come first: this release may recycle the old block.
        block_->release();
        block_ = fresh;
    }
    begin_ = 0;
    end_ = pending;
}

void FrameReader::commit(std::size_t n, Clock::time_point now) {
    end_ += n;
    last_commit_ = now;
    // A later part of the same frame must not restart its deadline.
    if (n > 0 && !since_) since_ = now;
}

void FrameReader::feed(std::span<const std::byte> bytes, Clock::time_point now) {
    while (!bytes.empty()) {
        const auto room = space(bytes.size());
        std::memcpy(room.data(), bytes.data(), room.size());
        commit(room.size(), now);
        bytes = bytes.subspan(room.size());
    }
}

void FrameReader::drop_pending() {
    begin_ = end_;
    expected_.reset();
    since_.reset();
}

}  // namespace zx::net
