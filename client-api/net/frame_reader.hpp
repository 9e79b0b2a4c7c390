#pragma once
// The one stream reader: bytes go in as they arrive (`space` and `commit`, or `feed`), whole
// frames come out (`next`), cut by a framing that reads each frame's size from its header.
// It touches no socket and owns the partial-frame deadline, so every way a stream can be cut
// is a plain unit test.
//
// Frames point into the reader's current block and stay valid until the next `space` or
// `feed`; a holder that keeps one longer takes a hold on `block()`. A held block is never
// written over: the reader moves its pending bytes to a fresh block instead.
//
// Example, a 4-byte length prefix:
//     struct Prefixed {
//         static constexpr std::size_t kHeader = 4;
//         Result<FrameSize> size(std::span<const std::byte> head) const {
//             return FrameSize{4 + load_u32(head), 4};  // hand on the body only
//         }
//     };
//     reader.feed(bytes, now);
//     while (auto f = reader.next(Prefixed{}); f && *f) use(**f);

#include <algorithm>
#include <chrono>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "client-api/net/byte_block.hpp"
#include "common/error.hpp"

namespace zx::net {

using Clock = std::chrono::steady_clock;

struct FrameSize {
    std::size_t total = 0;  // the whole frame, header included
    std::size_t skip = 0;   // leading bytes not handed on (a length prefix)
};

// A framing: the first kHeader bytes of a frame give its size, or a refusal that ends the
// stream. `total` is at least kHeader.
template <class F>
concept Framing = requires(const F& f, std::span<const std::byte> head) {
    { F::kHeader } -> std::convertible_to<std::size_t>;
    { f.size(head) } -> std::same_as<Result<FrameSize>>;
};

// Frames of one fixed size.
template <std::size_t N>
struct FixedFraming {
    static constexpr std::size_t kHeader = N;
    Result<FrameSize> size(std::span<const std::byte>) const { return FrameSize{N, 0}; }
};

enum class DeadlineFrom : std::uint8_t {
    Frame,     // the first byte of a frame
    EachPart,  // the first byte of its header, then again the first byte after the header
};

struct FrameReaderOptions {
    // Bytes of a block; a frame announced as larger gets a block of its own size.
    std::size_t capacity = 65536;
    // With less free room than this at the end, pending bytes move to the front first.
    std::size_t min_room = 16384;
    // How long a started frame may stay incomplete; none: as long as it takes.
    std::optional<Clock::duration> deadline;
    DeadlineFrom deadline_from = DeadlineFrom::Frame;
    // Where blocks of `capacity` bytes come from and go back to; none: each block is freed.
    std::shared_ptr<BlockPool> pool;
};

class FrameReader {
  public:
    explicit FrameReader(const FrameReaderOptions& options = {});
    FrameReader(FrameReader&& o) noexcept;
    FrameReader& operator=(FrameReader&&) = delete;
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;
    ~FrameReader();

    // Where the next receive writes, at most `at_most` bytes (never empty). Frames handed
    // out earlier are only valid after this while their block is held.
    std::span<std::byte> space(std::size_t at_most = std::numeric_limits<std::size_t>::max());
    // `n` bytes were written at the start of the last `space`, having arrived at `now`.
    void commit(std::size_t n, Clock::time_point now);
    // Copies `bytes` in, as if received at `now`.
    void feed(std::span<const std::byte> bytes, Clock::time_point now);

    // The next whole frame (less its skipped prefix); nothing while it is incomplete; or the
    // framing's refusal, which the reader does not get past.
    template <Framing F>
    Result<std::optional<std::span<const std::byte>>> next(const F& framing) {
        FrameSize size;
        if (expected_) {
            size = *expected_;
        } else {
            if (buffered() < F::kHeader) return std::nullopt;
            auto s = framing.size(std::span<const std::byte>(block_->data() + begin_, F::kHeader));
            if (!s) return std::unexpected(std::move(s).error());
            size = *s;
            if (buffered() < size.total) {
                header_done(size, F::kHeader);
                return std::nullopt;
            }
        }
        if (buffered() < size.total) return std::nullopt;
        const std::span<const std::byte> frame(block_->data() + begin_ + size.skip,
                                               size.total - size.skip);
        begin_ += size.total;
        expected_.reset();
        if (begin_ == end_) {
            since_.reset();
        } else {
            since_ = last_commit_;
        }
        return frame;
    }

    // Whether a whole frame is at the front, without taking it. The header is checked as
    // soon as its bytes are there.
    template <Framing F>
    Result<bool> ready(const F& framing) {
        if (!expected_) {
            if (buffered() < F::kHeader) return false;
            auto s = framing.size(std::span<const std::byte>(block_->data() + begin_, F::kHeader));
            if (!s) return std::unexpected(std::move(s).error());
            header_done(*s, F::kHeader);
        }
        return buffered() >= expected_->total;
    }

    // True when a started frame (or part) has waited as long as the deadline allows.
    bool late(Clock::time_point now) const {
        return options_.deadline && since_ && now - *since_ >= *options_.deadline;
    }

    std::size_t buffered() const { return end_ - begin_; }
    // The size of the frame at the front, once its header is in.
    std::optional<std::size_t> expected() const {
        return expected_ ? std::optional(expected_->total) : std::nullopt;
    }
    // The bytes received of the frame at the front.
    std::span<const std::byte> pending() const { return {block_->data() + begin_, buffered()}; }
    // Forgets the bytes of the frame at the front.
    void drop_pending();

    // The block the frames handed out so far point into.
    ByteBlock& block() const { return *block_; }

  private:
    void relocate(std::size_t need);
    // The frame at the front has a known size now.
    // The frame at the front has a known size now; with deadlines per part, the rest of it
    // is timed from its own first byte.
    void header_done(const FrameSize& size, std::size_t header) {
        expected_ = size;
        if (options_.deadline_from == DeadlineFrom::EachPart) {
            since_ = buffered() > header ? std::optional(last_commit_) : std::nullopt;
        }
    }

    FrameReaderOptions options_;
    ByteBlock* block_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::optional<FrameSize> expected_;
    std::optional<Clock::time_point> since_;
    Clock::time_point last_commit_{};
};

}  // namespace zx::net
