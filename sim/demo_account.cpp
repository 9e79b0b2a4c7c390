/*
 * Simulates trading accounts: a robot places orders against the latest quotes, and trade prints
 * fill the ones that rest. on_book stores quotes, step expires old orders and places new ones,
 * on_trade fills, and the changes are sent to subscribers as events through emit. An account comes
 * into being when subscribe, holdings, resting_orders or cancel first names its user; step and
 * on_trade work on those that exist. mu_ guards accounts, quotes and the random sequence, so the
 * public methods lock it and the helpers that touch them expect it held.
 */
#include "sim/demo_account.hpp"

#include <algorithm>
#include <utility>

namespace zx::sim {
namespace {

// Prices beyond this are not traded against: the money arithmetic stays far inside 64 bits.
constexpr std::uint64_t kMaxPrice = 1'000'000'000'000;

// Levels with price 0 are empty and skipped. A side without a price yields 0 for both price and
// quantity, which place later takes as no quote.
std::uint64_t first_price(const std::array<api::BookLevel, 10>& levels, std::uint64_t* qty) {
    for (const auto& l : levels) {
        if (l.price != 0) {
            *qty = l.quantity;
            return l.price;
        }
    }
    *qty = 0;
    return 0;
}

std::int64_t money(std::uint64_t price, std::uint64_t qty) {
    return static_cast<std::int64_t>(price) * static_cast<std::int64_t>(qty);
}

}  // namespace

TradedAsset TradedAsset::from(const api::AssetDescription& a) {
    TradedAsset t;
    t.asset_id = a.asset_id;
    if (a.spec.market_structure.tick_size != 0) t.tick_size = a.spec.market_structure.tick_size;
    if (a.spec.risk.max_order_qty != 0) t.max_order_qty = a.spec.risk.max_order_qty;
    if (a.spec.risk.order_collar_bps != 0) t.collar_bps = a.spec.risk.order_collar_bps;
    return t;
}

DemoAccounts::DemoAccounts(AccountSettings settings, std::uint64_t seed)
    : settings_(std::move(settings)), rng_(seed) {}

std::uint64_t DemoAccounts::random(std::uint64_t lo, std::uint64_t hi) {
    // splitmix64: small, and the same sequence everywhere for a given seed.
    std::uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Both ends are included: random(0, 3) has a span of 4 and yields 0 to 3. For the full 64-bit
    // range the span wraps to 0, and z is returned as it is to avoid a division by zero.
    const std::uint64_t span = hi - lo + 1;
    return span == 0 ? z : lo + z % span;
}

// The caller holds mu_. try_emplace tells a new user from a known one, so opening balances are set
// once and later calls leave the account as it is.
DemoAccounts::Account& DemoAccounts::account_locked(std::uint64_t user_id) {
    auto [it, fresh] = accounts_.try_emplace(user_id);
    if (fresh) {
        Account& a = it->second;
        if (settings_.bank_asset_id)
            a.holdings[*settings_.bank_asset_id].cash = settings_.bank_cash;
        for (const TradedAsset& t : settings_.assets) {
            Holding& h = a.holdings[t.asset_id];
            h.cash = settings_.book_cash;
            h.inventory = settings_.book_inventory;
        }
    }
    return it->second;
}

void DemoAccounts::emit(Account& a, const AccountEvent& e) {
    const std::uint64_t asset_id = std::visit([](const auto& r) { return r.asset_id; }, e);
    std::erase_if(a.subscribers, [&](const Subscriber& s) {
        if (s.wants && !s.wants(asset_id)) return false;
        // Only a disconnected receiver is removed. If the send fails for another reason, the
        // subscriber stays and this event is not sent again.
        return s.queue.try_send(e) == chan::SendError::Disconnected;
    });
}

bool DemoAccounts::trades(std::uint64_t asset_id) const {
    return asset_id == settings_.bank_asset_id ||
           std::ranges::any_of(settings_.assets,
                               [asset_id](const TradedAsset& t) { return t.asset_id == asset_id; });
}

// Passes on reports for assets this class does not trade itself, since its own fills and holdings
// already go out through fill and emit_holding. Nothing is stored, and a user without an account
// here is ignored.
void DemoAccounts::forward(const api::FillReport& fill) {
    if (trades(fill.asset_id)) return;
    std::lock_guard lk(mu_);
    if (const auto a = accounts_.find(fill.user_id); a != accounts_.end()) emit(a->second, fill);
}

void DemoAccounts::forward(const api::PortfolioUpdate& holding) {
    if (trades(holding.asset_id)) return;
    std::lock_guard lk(mu_);
    if (const auto a = accounts_.find(holding.user_id); a != accounts_.end()) {
        emit(a->second, holding);
    }
}

// Sends the holding's full state, not the change, so a later update makes up for a missed one.
void DemoAccounts::emit_holding(Account& a, std::uint64_t user_id, std::uint64_t asset_id) {
    const Holding& h = a.holdings[asset_id];
    emit(a, api::PortfolioUpdate{.user_id = user_id,
                                 .asset_id = asset_id,
                                 .cash = h.cash,
                                 .frozen_cash = h.frozen_cash,
                                 .inventory = h.inventory,
                                 .frozen_inventory = h.frozen_inventory});
}

// The current holdings are queued before the subscriber is registered, with mu_ held throughout,
// so later changes follow them and none falls in between.
chan::Receiver<AccountEvent> DemoAccounts::subscribe(std::uint64_t user_id, AssetFilter wants) {
    std::lock_guard lk(mu_);
    Account& a = account_locked(user_id);
    auto [tx, rx] = chan::bounded<AccountEvent>(settings_.subscriber_queue);
    for (const auto& [asset_id, h] : a.holdings) {
        if (wants && !wants(asset_id)) continue;
        (void)tx.try_send(api::PortfolioUpdate{.user_id = user_id,
                                               .asset_id = asset_id,
                                               .cash = h.cash,
                                               .frozen_cash = h.frozen_cash,
                                               .inventory = h.inventory,
                                               .frozen_inventory = h.frozen_inventory});
    }
    a.subscribers.push_back({std::move(tx), std::move(wants)});
    return std::move(rx);
}

std::vector<api::PortfolioUpdate> DemoAccounts::holdings(std::uint64_t user_id) {
    std::lock_guard lk(mu_);
    std::vector<api::PortfolioUpdate> out;
    for (const auto& [asset_id, h] : account_locked(user_id).holdings) {
        out.push_back({.user_id = user_id,
                       .asset_id = asset_id,
                       .cash = h.cash,
                       .frozen_cash = h.frozen_cash,
                       .inventory = h.inventory,
                       .frozen_inventory = h.frozen_inventory});
    }
    return out;
}

std::vector<RestingOrder> DemoAccounts::resting_orders(std::uint64_t user_id,
                                                       std::uint64_t asset_id) {
    std::lock_guard lk(mu_);
    std::vector<RestingOrder> out;
    for (const RestingOrder& o : account_locked(user_id).orders) {
        if (o.asset_id == asset_id) out.push_back(o);
    }
    return out;
}

std::optional<RestingOrder> DemoAccounts::cancel(std::uint64_t user_id, std::uint64_t order_id) {
    std::lock_guard lk(mu_);
    Account& a = account_locked(user_id);
    const auto it = std::ranges::find(a.orders, order_id, &RestingOrder::order_id);
    if (it == a.orders.end()) return std::nullopt;
    // Copied because erase invalidates the iterator and withdraw still needs the order's side,
    // price and quantity.
    const RestingOrder o = *it;
    a.orders.erase(it);
    withdraw(a, o);
    return o;
}

void DemoAccounts::on_book(const api::BookSnapshot& book) {
    Quote q;
    q.bid = first_price(book.bids, &q.bid_qty);
    q.ask = first_price(book.asks, &q.ask_qty);
    // An out-of-range book leaves the previous quote in place. An empty side passes as 0, and
    // place refuses it.
    if (q.bid > kMaxPrice || q.ask > kMaxPrice) return;
    std::lock_guard lk(mu_);
    quotes_[book.asset_id] = q;
}

void DemoAccounts::on_trade(const api::TradePrint& trade) {
    if (trade.price == 0 || trade.price > kMaxPrice) return;
    std::lock_guard lk(mu_);
    // One print is shared out among all accounts, in the order of accounts_ and then of each order
    // list, regardless of price. A print of 10 against crossing orders of 6 and 8 fills the first
    // and leaves 4 of the second.
    std::uint64_t left = trade.quantity;
    for (auto& [user_id, a] : accounts_) {
        for (auto it = a.orders.begin(); it != a.orders.end() && left > 0;) {
            const bool crosses =
                it->asset_id == trade.asset_id &&
                (it->side == 0 ? it->price >= trade.price : it->price <= trade.price);
            if (!crosses) {
                ++it;
                continue;
            }
            const std::uint64_t qty = std::min(it->quantity, left);
            left -= qty;
            // The fill is at the order's own limit, not at the print's price; liquidity 1 marks it
            // as resting.
            fill(a, *it, qty, it->price, 1, trade.ts_ns);
            it = it->quantity == 0 ? a.orders.erase(it) : std::next(it);
        }
    }
}

// Unfreezes what is left of the order, since fill has already unfrozen the filled part. A buy of
// 10 at 5000 freezes 50'000; after a fill of 4 it holds 30'000, which is what is released here.
void DemoAccounts::release(Account& a, const RestingOrder& o) {
    Holding& h = a.holdings[o.asset_id];
    if (o.side == 0) {
        h.frozen_cash -= money(o.price, o.quantity);
    } else {
        h.frozen_inventory -= static_cast<std::int64_t>(o.quantity);
    }
}

void DemoAccounts::withdraw(Account& a, const RestingOrder& o) {
    release(a, o);
    emit(a, api::OrderAck{.order_id = o.order_id, .asset_id = o.asset_id, .status = kAckCancelled});
    emit_holding(a, o.user_id, o.asset_id);
}

void DemoAccounts::fill(Account& a, RestingOrder& o, std::uint64_t qty, std::uint64_t price,
                        std::uint8_t liquidity, std::uint64_t now_ns) {
    Holding& h = a.holdings[o.asset_id];
    const bool resting = liquidity == 1;
    const std::int64_t amount = money(price, qty);
    const auto units = static_cast<std::int64_t>(qty);
    if (o.side == 0) {
        h.cash -= amount;
        h.inventory += units;
        // Only a resting order froze anything when placed. Its own price is used because that is
        // what place froze, whatever the fill price is.
        if (resting) h.frozen_cash -= money(o.price, qty);
    } else {
        h.cash += amount;
        h.inventory -= units;
        if (resting) h.frozen_inventory -= units;
    }
    o.quantity -= qty;
    o.filled += qty;
    emit(a, api::FillReport{.user_id = o.user_id,
                            .asset_id = o.asset_id,
                            .side = o.side,
                            .liquidity = liquidity,
                            .quantity = qty,
                            .price = price,
                            .ts_ns = now_ns,
                            .account_slot = 0});
    emit_holding(a, o.user_id, o.asset_id);
}

void DemoAccounts::place(Account& a, std::uint64_t user_id, const TradedAsset& asset,
                         const Quote& q, std::uint64_t now_ns) {
    if (q.bid == 0 || q.ask == 0 || q.bid >= q.ask) return;
    RestingOrder o{.order_id = next_order_id_++,
                   .user_id = user_id,
                   .asset_id = asset.asset_id,
                   .side = static_cast<std::uint8_t>(random(0, 1)),
                   .price = 0,
                   .quantity = random(1, 20),
                   .placed_ns = now_ns};
    const auto ack = [&](std::uint8_t status, std::uint8_t reason) {
        emit(a, api::OrderAck{.order_id = o.order_id,
                              .asset_id = o.asset_id,
                              .status = status,
                              .reason = reason});
    };

    // One roll picks the order's fate. With a reject_percent of 5 and a taker_percent of 30, 1 to
    // 5 is rejected, 6 to 35 takes, and 36 to 100 rests.
    const std::uint64_t roll = random(1, 100);
    if (roll <= settings_.reject_percent) {
        // The robot tries the limits now and then, as a careless trader would.
        ack(kAckRejected, random(0, 1) == 0 ? kRejectQuantity : kRejectCollar);
        return;
    }
    const bool taker = roll <= settings_.reject_percent + settings_.taker_percent;
    if (taker) {
        o.price = o.side == 0 ? q.ask : q.bid;
        o.quantity = std::min<std::uint64_t>(o.quantity, o.side == 0 ? q.ask_qty : q.bid_qty);
        if (o.quantity == 0) return;
    } else {
        // Rests 0 to 3 ticks behind the best price, so it does not cross the spread. A buy that
        // would reach zero or below joins the bid instead, as the unsigned subtraction would wrap.
        const std::uint64_t away = random(0, 3) * asset.tick_size;
        o.price = o.side == 0 ? (q.bid > away ? q.bid - away : q.bid) : q.ask + away;
    }

    // Frozen amounts are subtracted, so that two resting orders cannot count on the same cash or
    // units.
    const Holding& h = a.holdings[asset.asset_id];
    if (o.side == 0 && h.cash - h.frozen_cash < money(o.price, o.quantity)) {
        ack(kAckRejected, kRejectFunds);
        return;
    }
    if (o.side != 0 && h.inventory - h.frozen_inventory < static_cast<std::int64_t>(o.quantity)) {
        ack(kAckRejected, kRejectInventory);
        return;
    }

    if (taker) {
        ack(kAckFilled, 0);
        fill(a, o, o.quantity, o.price, 2, now_ns);
        return;
    }
    Holding& held = a.holdings[asset.asset_id];
    if (o.side == 0) {
        held.frozen_cash += money(o.price, o.quantity);
    } else {
        held.frozen_inventory += static_cast<std::int64_t>(o.quantity);
    }
    a.orders.push_back(o);
    ack(kAckResting, 0);
    emit_holding(a, user_id, asset.asset_id);
}

void DemoAccounts::step(std::uint64_t now_ns) {
    std::lock_guard lk(mu_);
    for (auto& [user_id, a] : accounts_) {
        // Orders expire before new ones are placed, so the freed funds and places can be used in
        // the same step.
        for (auto it = a.orders.begin(); it != a.orders.end();) {
            // The second test keeps an order whose time lies ahead of now_ns: the unsigned
            // difference wraps to a huge value and would otherwise expire it at once.
            if (now_ns - it->placed_ns < settings_.order_lifetime_ns || now_ns < it->placed_ns) {
                ++it;
                continue;
            }
            const RestingOrder o = *it;
            it = a.orders.erase(it);
            withdraw(a, o);
        }
        for (const TradedAsset& asset : settings_.assets) {
            const auto q = quotes_.find(asset.asset_id);
            if (q == quotes_.end()) continue;
            const auto working =
                std::ranges::count(a.orders, asset.asset_id, &RestingOrder::asset_id);
            if (static_cast<std::size_t>(working) >= settings_.resting_per_book) continue;
            if (random(1, 100) <= 40) place(a, user_id, asset, q->second, now_ns);
        }
    }
}

}  // namespace zx::sim
