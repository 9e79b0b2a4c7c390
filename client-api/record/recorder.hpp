#pragma once
// The recorder: feed threads hand it the bytes they received, and its own thread (`tui-record`)
// appends them to the recording file in checksummed blocks. Handing over copies the bytes into
// a bounded buffer under a short lock and never waits for the disk; when the buffer is full
// the record is dropped and counted.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "client-api/record/format.hpp"
#include "common/error.hpp"

namespace zx::api::rec {

struct RecorderOptions {
    // Bytes waiting for the writer; past this, records are dropped. One buffer becomes one
    // block, so it stays within a block's bound.
    std::size_t queue_bytes = kMaxBlockPayload - 64 * 1024;
    // What a crash or a kill may lose at most.
    std::chrono::milliseconds flush_every{250};
};

std::uint64_t now_unix_ns();

class Recorder {
  public:
    // Creates `path` (an existing file is never overwritten), writes the header and starts the
    // writer thread.
    static Result<std::shared_ptr<Recorder>> start(const std::filesystem::path& path,
                                                   const Header& header,
                                                   const RecorderOptions& options = {});
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    // Writes what is queued and ends the writer.
    ~Recorder();

    void offer(Source source, std::span<const std::byte> bytes) {
        offer(source, bytes, now_unix_ns());
    }
    void offer(Source source, std::span<const std::byte> bytes, std::uint64_t time_unix_ns);

    // Records not in the file: the buffer was full, or the file could not take more.
    std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }
    std::uint64_t recorded() const { return recorded_.load(std::memory_order_relaxed); }
    // Why the file stopped growing (a full disk, a size limit); none while it grows.
    std::optional<std::string> failure() const;
    const std::filesystem::path& path() const { return path_; }

    // Writes what is queued now and ends the writer; later offers are dropped.
    void stop();

  private:
    Recorder(std::filesystem::path path, int fd, const RecorderOptions& options);
    void run();
    bool write_all(std::span<const std::byte> bytes);

    std::filesystem::path path_;
    int fd_;
    RecorderOptions opt_;
    mutable std::mutex mu_;
    std::condition_variable wake_;
    BlockWriter pending_;  // guarded by mu_
    bool stopping_ = false;
    bool failed_ = false;  // guarded by mu_
    std::string failure_;  // guarded by mu_
    std::atomic<std::uint64_t> dropped_{0};
    std::atomic<std::uint64_t> recorded_{0};
    std::thread thread_;
};

// A feed's hand-over point: does nothing without a recorder.
class RecordTap {
  public:
    RecordTap() = default;
    RecordTap(std::shared_ptr<Recorder> r) : r_(std::move(r)) {}
    void operator()(Source s, std::span<const std::byte> bytes) const {
        if (r_) r_->offer(s, bytes);
    }
    explicit operator bool() const { return r_ != nullptr; }

  private:
    std::shared_ptr<Recorder> r_;
};

}  // namespace zx::api::rec
