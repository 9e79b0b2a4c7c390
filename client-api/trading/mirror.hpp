#pragma once
// A connection's view of the user's open orders and account values, built from applied batches.

#include <cstdint>
#include <map>
#include <mutex>

#include "client-api/trading/reports.hpp"
#include "client-api/trading/scope.hpp"
#include "common/error.hpp"

namespace zx::api::trading {

struct MirrorOrder {
    std::uint64_t asset_id = 0;
    std::uint8_t side = 0;
    std::uint64_t price = 0;
    std::uint64_t quantity = 0;  // cum_quantity + leaves_quantity
    std::uint64_t cum_quantity = 0;
    std::uint8_t status = 0;
    std::uint64_t account_slot = 0;
    std::uint64_t ts_ns = 0;
    bool operator==(const MirrorOrder&) const = default;
};

struct MirrorAccount {
    std::int64_t cash = 0;
    std::int64_t frozen_cash = 0;
    std::int64_t inventory = 0;
    std::int64_t frozen_inventory = 0;
    bool operator==(const MirrorAccount&) const = default;
};

struct MirrorView {
    std::map<std::uint64_t, MirrorOrder> orders;      // by order id
    std::map<std::uint64_t, MirrorAccount> accounts;  // by asset id
    std::uint64_t last_applied_batch = 0;
};

// Written by the connection's I/O thread, read by its holder; each call takes a short lock.
class OrderMirror {
  public:
    explicit OrderMirror(const ConnectionScope& scope) : scope_(scope) {}

    // Applies a complete, shape-checked batch delivered on `connection`.
    Result<void> apply(const ConnectionScope& connection, const CompletedBatch& batch);
    void clear();
    MirrorView view() const;

  private:
    mutable std::mutex mu_;
    ConnectionScope scope_;
    MirrorView data_;
};

}  // namespace zx::api::trading
