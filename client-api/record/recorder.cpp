/*
 * Moves received bytes to the recording file through two buffers. offer() appends to pending_
 * under mu_, while the writer thread swaps that buffer for its empty one and does the encoding and
 * the disk write without the lock. stop() sets a flag, wakes the writer and joins it after a last
 * pass. A failed write ends the writer for good, and from then on each offer is only counted as
 * dropped.
 */
#include "client-api/record/recorder.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace zx::api::rec {

std::uint64_t now_unix_ns() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

// The header is written on the calling thread before the writer exists, so it precedes every
// block. With SIGXFSZ ignored for the whole process, a write past the size limit fails with an
// error instead of killing it.
Result<std::shared_ptr<Recorder>> Recorder::start(const std::filesystem::path& path,
                                                  const Header& header,
                                                  const RecorderOptions& options) {
    // A file size limit must end the recording, not the client.
    std::signal(SIGXFSZ, SIG_IGN);
    // The file holds the user's own orders and fills: readable by the user alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return fail(fmt::format("cannot create recording {}", path.string()), std::strerror(errno));
    }
    // From here on the destructor closes the descriptor, on the early returns too.
    std::shared_ptr<Recorder> r(new Recorder(path, fd, options));
    if (!r->write_all(encode_header(header))) {
        return fail(fmt::format("cannot write recording {}", path.string()), r->failure_);
    }
    try {
        // Captures a raw pointer because a shared one would keep the recorder alive from its own
        // thread; the destructor joins before the members go away.
        r->thread_ = std::thread([raw = r.get()] {
            pthread_setname_np(pthread_self(), "tui-record");
            raw->run();
        });
    } catch (const std::system_error&) {
        return fail("Failed to spawn recorder thread");
    }
    return r;
}

Recorder::Recorder(std::filesystem::path path, int fd, const RecorderOptions& options)
    : path_(std::move(path)), fd_(fd), opt_(options) {}

Recorder::~Recorder() {
    stop();
    ::close(fd_);
}

// Refuses a record whole, never in part. With the default 4128768 bytes, a 100-byte message needs
// 113 with its prefix, so it still fits at 4128655 bytes pending and is dropped at 4128656.
void Recorder::offer(Source source, std::span<const std::byte> bytes, std::uint64_t time_unix_ns) {
    bool wake = false;
    {
        std::lock_guard lock(mu_);
        if (stopping_ || failed_ ||
            pending_.size() + kRecordPrefix + bytes.size() > opt_.queue_bytes) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        pending_.add(time_unix_ns, source, bytes);
        // Half full: the writer should not wait for its next turn.
        wake = pending_.size() > opt_.queue_bytes / 2;
    }
    if (wake) wake_.notify_one();
}

std::optional<std::string> Recorder::failure() const {
    std::lock_guard lock(mu_);
    if (!failed_) return std::nullopt;
    return failure_;
}

void Recorder::stop() {
    {
        std::lock_guard lock(mu_);
        // Only the first call joins; later ones, including the destructor's after an explicit
        // stop, return at once.
        if (stopping_) return;
        stopping_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

// Must be called without mu_, which the failure path locks. A short write continues with the rest:
// 600 of 1000 bytes written leaves 400 for the next turn.
bool Recorder::write_all(std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            std::lock_guard lock(mu_);
            failed_ = true;
            failure_ = n < 0 ? std::strerror(errno) : "no room";
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

void Recorder::run() {
    BlockWriter taken;
    std::vector<std::byte> out;
    for (;;) {
        bool last = false;
        {
            std::unique_lock lock(mu_);
            wake_.wait_for(lock, opt_.flush_every,
                           [&] { return stopping_ || pending_.size() > opt_.queue_bytes / 2; });
            // `taken` is empty here, so producers get a fresh buffer and the lock is held only for
            // the swap.
            std::swap(taken, pending_);
            // Read under the same lock as the swap: once stopping_ is set offer() adds nothing, so
            // this buffer holds the last records.
            last = stopping_;
        }
        if (!taken.empty()) {
            // Read before finish(), which starts a new block.
            const std::uint64_t records = taken.records();
            out.clear();
            taken.finish(out);
            // A block cut short by a full disk is seen as the file's end by the reader.
            if (write_all(out)) {
                recorded_.fetch_add(records, std::memory_order_relaxed);
            } else {
                // What was handed over while this block was written will never be written
                // either; offers after the failure count themselves.
                std::lock_guard lock(mu_);
                // write_all has already set failed_, so pending_ can no longer grow and no record
                // is counted twice: a lost block of 10 with 3 pending adds 13.
                dropped_.fetch_add(records + pending_.records(), std::memory_order_relaxed);
                pending_ = BlockWriter{};
                return;
            }
        }
        // Checked after the write, so the final buffer reaches the file before the thread ends.
        if (last) return;
    }
}

}  // namespace zx::api::rec
