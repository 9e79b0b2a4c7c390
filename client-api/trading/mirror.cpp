#include "client-api/trading/mirror.hpp"

#include <iterator>
#include <utility>
#include <variant>

namespace zx::api::trading {
namespace {

bool closes(std::uint8_t status) {
    return status == order_status::kFilled || status == order_status::kCancelled ||
           status == order_status::kRejected;
}

MirrorAccount account_of(const auto& r) {
    return MirrorAccount{r.cash, r.frozen_cash, r.inventory, r.frozen_inventory};
}

// Applies one batch's reports in order. The reports of a batch mostly concern one order
// (its report and its executions), so the last order touched is kept at hand.
class Apply {
  public:
    explicit Apply(MirrorView& m) : m_(m), last_(m.orders.end()) {}

    void operator()(const ExecutionReport& r) {
        if (closes(r.status)) {
            erase(r.order_id);
            return;
        }
        auto [o, fresh] = slot(r.order_id);
        if (fresh) {
            o.asset_id = r.asset_id;
            o.side = r.side;
            o.price = r.price;  // only the fill price is known for an order first seen here
        }
        o.quantity = r.cum_quantity + r.leaves_quantity;
        o.cum_quantity = r.cum_quantity;
        o.status = r.status;
        o.account_slot = r.account_slot;
        o.ts_ns = r.ts_ns;
    }
    void operator()(const OrderReport& r) {
        if (closes(r.status)) {
            erase(r.order_id);
            return;
        }
        slot(r.order_id).first = MirrorOrder{
            r.asset_id,     r.side,   r.price,        r.cum_quantity + r.leaves_quantity,
            r.cum_quantity, r.status, r.account_slot, r.ts_ns};
    }
    void operator()(const AccountState& r) { m_.accounts[r.asset_id] = account_of(r); }
    void operator()(const SnapshotHeader& r) {
        last_ = m_.orders.end();
        std::erase_if(m_.orders, [&](const auto& kv) { return kv.second.asset_id == r.asset_id; });
        m_.accounts[r.asset_id] = account_of(r);
    }
    void operator()(const SnapshotOrder& r) {
        slot(r.order_id).first = MirrorOrder{r.asset_id,     r.side,
                                             r.price,        r.cum_quantity + r.leaves_quantity,
                                             r.cum_quantity, order_status::kSnapshotResting,
                                             r.account_slot, r.ts_ns};
    }
    void operator()(const RequestRejection&) {}

  private:
    using Orders = std::map<std::uint64_t, MirrorOrder>;

    std::pair<MirrorOrder&, bool> slot(std::uint64_t order_id) {
        if (last_ != m_.orders.end() && last_->first == order_id) return {last_->second, false};
        auto [it, fresh] = m_.orders.try_emplace(order_id);
        last_ = it;
        return {it->second, fresh};
    }
    void erase(std::uint64_t order_id) {
        if (last_ != m_.orders.end() && last_->first == order_id) {
            m_.orders.erase(std::exchange(last_, m_.orders.end()));
        } else {
            m_.orders.erase(order_id);
        }
    }

    MirrorView& m_;
    Orders::iterator last_;
};

}  // namespace

Result<void> OrderMirror::apply(const ConnectionScope& connection, const CompletedBatch& batch) {
    std::lock_guard lk(mu_);
    if (scope_ != connection || data_.last_applied_batch >= batch.batch_id) {
        return fail("stale connection delivery");
    }
    Apply apply(data_);
    for (const auto& e : batch.entries)
        std::visit(apply, e.body);
    data_.last_applied_batch = batch.batch_id;
    return {};
}

void OrderMirror::clear() {
    std::lock_guard lk(mu_);
    data_.orders.clear();
    data_.accounts.clear();
}

MirrorView OrderMirror::view() const {
    std::lock_guard lk(mu_);
    return data_;
}

}  // namespace zx::api::trading
