#pragma once
// Who a trading connection speaks for: runtime, boot, book, user and a process-wide number.

#include <atomic>
#include <cstdint>

#include "client-api/admin/records.hpp"
#include "common/error.hpp"

namespace zx::api::trading {

struct ConnectionScope {
    std::uint64_t runtime_id = 0;
    Bytes16 boot_epoch{};
    std::uint64_t book_id = 0;
    std::uint64_t user_id = 0;
    std::uint64_t connection_id = 0;
    bool operator==(const ConnectionScope&) const = default;
};

// Hands out connection numbers from a start value upward; the last value is never handed
// out, so a number can never repeat.
class ConnectionIds {
  public:
    explicit ConnectionIds(std::uint64_t next = 1) : next_(next) {}
    Result<std::uint64_t> take();

  private:
    std::atomic<std::uint64_t> next_;
};

// The counter every connection of this process takes its number from.
ConnectionIds& process_connection_ids();

}  // namespace zx::api::trading
