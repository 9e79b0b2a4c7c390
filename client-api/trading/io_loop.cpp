/*
 * Drives one connected socket until the gate stops or something fails. Each pass reads until a
 * whole message is buffered, hands complete batches to deliver_batch, writes queued commands and
 * then polls. readable_ and writable_ carry readiness between passes: a call that would block
 * lowers them and a poll event raises them. The poll does not wait while work is left, so the
 * limits per pass make reads and writes take turns without stranding anything.
 */
#include "client-api/trading/io_loop.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

#include "client-api/net/frame_reader.hpp"
#include "client-api/net/recv_some.hpp"
#include "client-api/net/send_some.hpp"
#include "client-api/trading/delivery.hpp"

namespace zx::api::trading {
namespace {

using Clock = std::chrono::steady_clock;

class IoLoop {
  public:
    explicit IoLoop(IoParts& p)
        : p_(p),
          reader_(net::FrameReaderOptions{
              .capacity = kReceiveBufferSize,
              .min_room = kReadChunk,
              .deadline = kIncompleteDeadline,
              .deadline_from = net::DeadlineFrom::Frame,
              .pool = std::make_shared<net::BlockPool>(kReceiveBufferSize)}),
          assembler_(p.shared->scope.user_id, p.shared->scope.book_id) {}

    Result<void> run() {
        std::vector<net::PollEvent> events;
        while (!p_.shared->gate.stopped()) {
            Clock::time_point now = Clock::now();
            if (auto r = read(now); !r) return r;
            if (auto r = process(now); !r) return r;
            if (auto r = write(now); !r) return r;
            if (auto r = update_interest(); !r) return r;
            now = Clock::now();
            // Two stalls are timed: a message cut off in the buffer, and a batch whose messages
            // are whole but whose end has not come.
            if (reader_.late(now) ||
                (assembler_.open_since() && now - *assembler_.open_since() > kIncompleteDeadline)) {
                return fail("incomplete business batch deadline exceeded");
            }
            if (auto r = wait(events, now); !r) return r;
        }
        return {};
    }

  private:
    // Reads while no whole message is at the front. Even without new bytes, a header already
    // buffered is checked now.
    Result<void> read(Clock::time_point now) {
        while (readable_) {
            auto whole = reader_.ready(ReportFraming{});
            if (!whole) return std::unexpected(whole.error());
            // readable_ stays true here, so bytes left in the socket are fetched in a later pass
            // without waiting for an event.
            if (*whole) return {};
            // A full buffer without one whole message cannot make progress, as there is no room to
            // read the rest.
            if (reader_.buffered() == kReceiveBufferSize) return fail("input bound exhausted");
            auto got = net::recv_some(p_.socket, reader_.space(kReadChunk), net::Wait::Never);
            if (!got) return std::unexpected(got.error());
            if (got->end())
                return fail("trading EOF; incomplete/unobserved results remain unknown");
            if (got->nothing()) {
                readable_ = false;
                break;
            }
            reader_.commit(got->count, now);
            last_io_ = now;
        }
        if (auto whole = reader_.ready(ReportFraming{}); !whole) {
            return std::unexpected(whole.error());
        }
        return {};
    }

    Result<void> process(Clock::time_point now) {
        // With 100 messages buffered, this pass takes 64 and the next 36, with a write in between;
        // wait() sees the complete message and polls without delay.
        for (std::size_t done = 0; done < kMessagesPerPass; ++done) {
            auto message = reader_.next(ReportFraming{});
            if (!message) return std::unexpected(message.error());
            if (!*message) break;
            auto completed = assembler_.accept(**message, reader_.block(), now);
            if (!completed) return std::unexpected(completed.error());
            if (*completed) {
                auto delivered =
                    deliver_batch(assembler_.take_completed(), *p_.shared, p_.results, now);
                if (!delivered) return delivered;
            }
        }
        return {};
    }

    bool bytes_waiting() const { return out_off_ < out_.size() || p_.commands.size() > 0; }

    Result<void> write(Clock::time_point now) {
        std::size_t calls = 0;
        std::size_t written = 0;
        while (calls < kWriteCallsPerPass && written < kWriteBytesPerPass) {
            // out_ is replaced only when all its bytes are sent, so commands do not interleave on
            // the stream.
            if (out_off_ == out_.size()) {
                auto [next, err] = p_.commands.try_recv();
                if (!next) break;
                out_ = std::move(*next);
                out_off_ = 0;
                continue;
            }
            if (!writable_) break;
            // Caps the last send of a pass: after 65,000 bytes, a remainder of 1,000 is cut to
            // 536, and out_off_ marks where the next pass goes on.
            const std::size_t want = std::min(out_.size() - out_off_, kWriteBytesPerPass - written);
            ++calls;
            auto n = net::send_some(p_.socket.fd(), std::span(out_).subspan(out_off_, want));
            if (!n) return std::unexpected(n.error());
            if (*n == 0) {
                writable_ = false;
                break;
            }
            out_off_ += *n;
            written += *n;
            last_io_ = now;
        }
        return {};
    }

    Result<void> update_interest() {
        const net::Interest want{true, bytes_waiting()};
        if (want == p_.interest) return {};
        if (auto r = p_.poller.modify(p_.socket.fd(), kSocketToken, want); !r) return r;
        p_.interest = want;
        return {};
    }

    Result<void> wait(std::vector<net::PollEvent>& events, Clock::time_point now) {
        auto whole = reader_.ready(ReportFraming{});
        // A framing error counts as not complete here; the next read() asks again and returns it.
        const bool complete_buffered = whole && *whole;
        // Polling without delay goes on for 2 ms after the last I/O: 1.5 ms after it the timeout
        // is still 0, while at 2 ms, with nothing else to do, it becomes 100 ms.
        const bool busy = readable_ || (writable_ && bytes_waiting()) || complete_buffered ||
                          (last_io_ && now - *last_io_ < kBusyWindow);
        const auto timeout = busy ? std::chrono::milliseconds(0) : kIdleWait;
        if (auto r = p_.poller.wait(events, timeout); !r) return r;
        for (const auto& ev : events) {
            // Events of other tokens need no handling: ending the wait is enough for the loop to
            // check the gate and the commands again.
            if (ev.token != kSocketToken) continue;
            if (ev.error) return fail("trading readiness error");
            readable_ = readable_ || ev.readable;
            writable_ = writable_ || ev.writable;
        }
        return {};
    }

    IoParts& p_;
    net::FrameReader reader_;
    BatchAssembler assembler_;
    CommandBytes out_;
    std::size_t out_off_ = 0;
    // Both start true so that the first pass tries the socket at once; bytes that followed the
    // handshake's answer may already be there.
    bool readable_ = true;
    bool writable_ = true;
    std::optional<Clock::time_point> last_io_;
};

}  // namespace

void run_trading_io(IoParts parts) {
    std::optional<std::string> failure;
    try {
        IoLoop loop(parts);
        if (auto r = loop.run(); !r) failure = r.error().to_string();
    } catch (...) {
        // An exception leaving a thread's function would end the process, so it becomes a stop
        // reason instead.
        failure = "trading owner panicked";
    }
    // After an orderly stop failure is empty, and the reason given by whoever stopped the gate
    // stands.
    parts.shared->gate.stop(std::move(failure));
    parts.shared->mirror.clear();
    // `parts` goes out of scope here: the holder's queues report disconnection only after
    // the stop reason is in place.
}

}  // namespace zx::api::trading
