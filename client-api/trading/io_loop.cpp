#include "client-api/trading/io_loop.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "client-api/feed/header.hpp"
#include "client-api/trading/delivery.hpp"

namespace zx::api::trading {
namespace {

using Clock = std::chrono::steady_clock;

std::unexpected<Error> os_error(int err) {
    return std::unexpected(Error(net::system_error_text(err)));
}

class IoLoop {
  public:
    explicit IoLoop(IoParts& p)
        : p_(p),
          buf_(kReceiveBufferSize),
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
            if ((partial_since_ && now - *partial_since_ > kIncompleteDeadline) ||
                (assembler_.open_since() && now - *assembler_.open_since() > kIncompleteDeadline)) {
                return fail("incomplete business batch deadline exceeded");
            }
            if (auto r = wait(events, now); !r) return r;
        }
        return {};
    }

  private:
    // Length of the complete message at `off`, nullopt while it is incomplete. Checks the
    // header as soon as its bytes are there.
    Result<std::optional<std::size_t>> message_at(std::size_t off) const {
        const std::size_t have = len_ - off;
        if (have < kFeedHeaderSize) return std::optional<std::size_t>();
        auto total = check_report_header(std::span<const std::byte>(buf_.data() + off, have));
        if (!total) return std::unexpected(total.error());
        if (have < *total) return std::optional<std::size_t>();
        return std::optional<std::size_t>(*total);
    }

    Result<void> read(Clock::time_point now) {
        while (readable_) {
            auto head = message_at(0);
            if (!head) return std::unexpected(head.error());
            if (*head) return {};
            if (len_ == buf_.size()) return fail("input bound exhausted");
            const std::size_t want = std::min(kReadChunk, buf_.size() - len_);
            const ssize_t n = ::recv(p_.socket.fd(), buf_.data() + len_, want, MSG_DONTWAIT);
            if (n > 0) {
                len_ += static_cast<std::size_t>(n);
                last_io_ = now;
                continue;
            }
            if (n == 0) return fail("trading EOF; incomplete/unobserved results remain unknown");
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                readable_ = false;
                break;
            }
            return os_error(errno);
        }
        // Even without new bytes, a header already buffered is checked now.
        auto head = message_at(0);
        if (!head) return std::unexpected(head.error());
        return {};
    }

    Result<void> process(Clock::time_point now) {
        std::size_t off = 0;
        std::size_t done = 0;
        while (done < kMessagesPerPass) {
            auto size = message_at(off);
            if (!size) return std::unexpected(size.error());
            if (!*size) break;
            auto batch =
                assembler_.accept(std::span<const std::byte>(buf_.data() + off, **size), now);
            if (!batch) return std::unexpected(batch.error());
            if (*batch) {
                if (auto r = deliver_batch(std::move(**batch), *p_.shared, p_.results, now); !r) {
                    return r;
                }
            }
            off += **size;
            ++done;
        }
        if (off > 0) {
            std::memmove(buf_.data(), buf_.data() + off, len_ - off);
            len_ -= off;
        }
        if (done > 0 || len_ == 0) partial_since_.reset();
        if (len_ > 0 && !partial_since_) {
            auto head = message_at(0);
            if (!head) return std::unexpected(head.error());
            if (!*head) partial_since_ = now;
        }
        return {};
    }

    bool bytes_waiting() const { return out_off_ < out_.size() || p_.commands.size() > 0; }

    Result<void> write(Clock::time_point now) {
        std::size_t calls = 0;
        std::size_t written = 0;
        while (calls < kWriteCallsPerPass && written < kWriteBytesPerPass) {
            if (out_off_ == out_.size()) {
                auto [next, err] = p_.commands.try_recv();
                if (!next) break;
                out_ = std::move(*next);
                out_off_ = 0;
                continue;
            }
            if (!writable_) break;
            const std::size_t want = std::min(out_.size() - out_off_, kWriteBytesPerPass - written);
            ++calls;
            const ssize_t n =
                ::send(p_.socket.fd(), out_.data() + out_off_, want, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                out_off_ += static_cast<std::size_t>(n);
                written += static_cast<std::size_t>(n);
                last_io_ = now;
                continue;
            }
            if (n == 0) return fail("zero-length trading write");
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                writable_ = false;
                break;
            }
            return os_error(errno);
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
        auto head = message_at(0);
        const bool complete_buffered = head && *head;
        const bool busy = readable_ || (writable_ && bytes_waiting()) || complete_buffered ||
                          (last_io_ && now - *last_io_ < kBusyWindow);
        const auto timeout = busy ? std::chrono::milliseconds(0) : kIdleWait;
        if (auto r = p_.poller.wait(events, timeout); !r) return r;
        for (const auto& ev : events) {
            if (ev.token != kSocketToken) continue;
            if (ev.error) return fail("trading readiness error");
            readable_ = readable_ || ev.readable;
            writable_ = writable_ || ev.writable;
        }
        return {};
    }

    IoParts& p_;
    std::vector<std::byte> buf_;
    std::size_t len_ = 0;
    BatchAssembler assembler_;
    CommandBytes out_;
    std::size_t out_off_ = 0;
    bool readable_ = true;
    bool writable_ = true;
    std::optional<Clock::time_point> partial_since_;
    std::optional<Clock::time_point> last_io_;
};

}  // namespace

void run_trading_io(IoParts parts) {
    std::optional<std::string> failure;
    try {
        IoLoop loop(parts);
        if (auto r = loop.run(); !r) failure = r.error().to_string();
    } catch (...) {
        failure = "trading owner panicked";
    }
    parts.shared->gate.stop(std::move(failure));
    parts.shared->mirror.clear();
    // `parts` goes out of scope here: the holder's queues report disconnection only after
    // the stop reason is in place.
}

}  // namespace zx::api::trading
