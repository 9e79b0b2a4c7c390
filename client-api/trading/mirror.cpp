#include "client-api/trading/mirror.hpp"

#include <iterator>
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

struct Apply {
    MirrorView& m;

    void operator()(const ExecutionReport& r) const {
        if (closes(r.status)) {
            m.orders.erase(r.order_id);
            return;
        }
        auto [it, fresh] = m.orders.try_emplace(r.order_id);
        MirrorOrder& o = it->second;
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
    void operator()(const OrderReport& r) const {
        if (closes(r.status)) {
            m.orders.erase(r.order_id);
            return;
        }
        m.orders[r.order_id] = MirrorOrder{
            r.asset_id,     r.side,   r.price,        r.cum_quantity + r.leaves_quantity,
            r.cum_quantity, r.status, r.account_slot, r.ts_ns};
    }
    void operator()(const AccountState& r) const { m.accounts[r.asset_id] = account_of(r); }
    void operator()(const SnapshotHeader& r) const {
        std::erase_if(m.orders, [&](const auto& kv) { return kv.second.asset_id == r.asset_id; });
        m.accounts[r.asset_id] = account_of(r);
    }
    void operator()(const SnapshotOrder& r) const {
        m.orders[r.order_id] = MirrorOrder{r.asset_id,     r.side,
                                           r.price,        r.cum_quantity + r.leaves_quantity,
                                           r.cum_quantity, order_status::kSnapshotResting,
                                           r.account_slot, r.ts_ns};
    }
    void operator()(const RequestRejection&) const {}
};

}  // namespace

Result<void> OrderMirror::apply(const ConnectionScope& connection, const CompletedBatch& batch) {
    std::lock_guard lk(mu_);
    if (scope_ != connection || data_.last_applied_batch >= batch.batch_id) {
        return fail("stale connection delivery");
    }
    for (const auto& e : batch.entries)
        std::visit(Apply{data_}, e.body);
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
