/*
 * Folds completed report batches into a map of open orders and a map of account values per asset.
 * OrderMirror::apply checks a batch's connection and id, then runs each report through an Apply,
 * where visit_body picks the overload for the body's type. A closing status removes its order,
 * other order reports insert or update one, and a snapshot header first clears its asset's orders.
 * The OrderMirror methods here all take mu_, which guards data_.
 */
#include "client-api/trading/mirror.hpp"

#include <iterator>
#include <utility>

namespace zx::api::trading {
namespace {

// Statuses such as partially filled or resting leave the order in the map.
bool closes(std::uint8_t status) {
    return status == order_status::kFilled || status == order_status::kCancelled ||
           status == order_status::kRejected;
}

template <class T>
MirrorAccount account_of(wire::View<T> r) {
    return MirrorAccount{r.template get<&T::cash>(), r.template get<&T::frozen_cash>(),
                         r.template get<&T::inventory>(), r.template get<&T::frozen_inventory>()};
}

// Applies one batch's reports in order, reading them in place. The reports of a batch mostly
// concern one order (its report and its executions), so the last order touched is kept at
// hand.
class Apply {
  public:
    explicit Apply(MirrorView& m) : m_(m), last_(m.orders.end()) {}

    void operator()(ReportView report) { (void)visit_body(report, *this); }

    void operator()(wire::View<ExecutionReport> r) { execution(r); }
    void operator()(wire::View<OrderReport> r) { order(r); }
    void operator()(wire::View<AccountState> r) {
        m_.accounts[r.get<&AccountState::asset_id>()] = account_of(r);
    }
    void operator()(wire::View<SnapshotHeader> r) { snapshot(r); }
    void operator()(wire::View<SnapshotOrder> r) { resting(r); }
    // A refused request changes no order or account.
    void operator()(wire::View<RequestRejection>) {}

  private:
    using Orders = std::map<std::uint64_t, MirrorOrder>;

    void execution(wire::View<ExecutionReport> r) {
        using R = ExecutionReport;
        const auto id = r.get<&R::order_id>();
        const auto status = r.get<&R::status>();
        if (closes(status)) {
            erase(id);
            return;
        }
        // o refers to the map element itself, so the writes below land in the mirror. A known
        // order keeps its own price, which a fill price must not replace.
        auto [o, fresh] = slot(id);
        if (fresh) {
            o.asset_id = r.get<&R::asset_id>();
            o.side = r.get<&R::side>();
            o.price =
                r.get<&R::price>();  // only the fill price is known for an order first seen here
        }
        o.cum_quantity = r.get<&R::cum_quantity>();
        // With 30 filled and 70 left this gives 100; body_rule refuses reports whose sum would
        // overflow.
        o.quantity = o.cum_quantity + r.get<&R::leaves_quantity>();
        o.status = status;
        o.account_slot = r.get<&R::account_slot>();
        o.ts_ns = r.get<&R::ts_ns>();
    }
    void order(wire::View<OrderReport> r) {
        using R = OrderReport;
        const auto id = r.get<&R::order_id>();
        const auto status = r.get<&R::status>();
        if (closes(status)) {
            erase(id);
            return;
        }
        const auto cum = r.get<&R::cum_quantity>();
        // Replaces the whole entry, price included. The values are positional and must follow the
        // member order of MirrorOrder.
        slot(id).first = MirrorOrder{r.get<&R::asset_id>(),
                                     r.get<&R::side>(),
                                     r.get<&R::price>(),
                                     cum + r.get<&R::leaves_quantity>(),
                                     cum,
                                     status,
                                     r.get<&R::account_slot>(),
                                     r.get<&R::ts_ns>()};
    }
    void snapshot(wire::View<SnapshotHeader> r) {
        const auto asset = r.get<&SnapshotHeader::asset_id>();
        // Comes before the removal, which may free the element last_ points to.
        last_ = m_.orders.end();
        std::erase_if(m_.orders, [&](const auto& kv) { return kv.second.asset_id == asset; });
        m_.accounts[asset] = account_of(r);
    }
    void resting(wire::View<SnapshotOrder> r) {
        using R = SnapshotOrder;
        const auto cum = r.get<&R::cum_quantity>();
        slot(r.get<&R::order_id>()).first = MirrorOrder{r.get<&R::asset_id>(),
                                                        r.get<&R::side>(),
                                                        r.get<&R::price>(),
                                                        cum + r.get<&R::leaves_quantity>(),
                                                        cum,
                                                        order_status::kSnapshotResting,
                                                        r.get<&R::account_slot>(),
                                                        r.get<&R::ts_ns>()};
    }

    // Finds or inserts the order and makes it the one at hand; true means it was just inserted
    // with default values. std::map keeps last_ valid while other orders come and go.
    std::pair<MirrorOrder&, bool> slot(std::uint64_t order_id) {
        if (last_ != m_.orders.end() && last_->first == order_id) return {last_->second, false};
        auto [it, fresh] = m_.orders.try_emplace(order_id);
        last_ = it;
        return {it->second, fresh};
    }
    void erase(std::uint64_t order_id) {
        if (last_ != m_.orders.end() && last_->first == order_id) {
            // The exchange sets last_ to end() before the element goes, so it is not left
            // dangling.
            m_.orders.erase(std::exchange(last_, m_.orders.end()));
        } else {
            m_.orders.erase(order_id);
        }
    }

    MirrorView& m_;
    // Either end() or an element still in m_.orders; slot and erase read its key on that
    // condition.
    Orders::iterator last_;
};

}  // namespace

// Batch ids must rise but may skip: after 7, another 7 is refused and 9 is accepted. A refusal
// leaves the mirror unchanged.
Result<void> OrderMirror::apply(const ConnectionScope& connection, const CompletedBatch& batch) {
    std::lock_guard lk(mu_);
    if (scope_ != connection || data_.last_applied_batch >= batch.batch_id) {
        return fail("stale connection delivery");
    }
    Apply apply(data_);
    for (const ReportView r : batch.reports)
        apply(r);
    data_.last_applied_batch = batch.batch_id;
    return {};
}

// last_applied_batch stays, so batches already applied are still refused afterwards.
void OrderMirror::clear() {
    std::lock_guard lk(mu_);
    data_.orders.clear();
    data_.accounts.clear();
}

// Returns a copy made under the lock, so later batches don't change what the caller holds.
MirrorView OrderMirror::view() const {
    std::lock_guard lk(mu_);
    return data_;
}

}  // namespace zx::api::trading
