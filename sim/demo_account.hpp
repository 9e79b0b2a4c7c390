#pragma once
// The private side of the simulated market: each user's holdings per asset and resting orders,
// traded by a small robot against the public feed. It produces exactly what the observer
// service streams (fills, holdings, order acknowledgements) and what a trading ingress needs
// to list and cancel a user's resting orders.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "client-api/admin/records.hpp"
#include "client-api/feed/records.hpp"
#include "common/channel.hpp"

namespace zx::sim {

inline constexpr std::uint8_t kAckResting = 1;
inline constexpr std::uint8_t kAckFilled = 2;
inline constexpr std::uint8_t kAckCancelled = 3;
inline constexpr std::uint8_t kAckRejected = 4;

// Reject reasons the robot's orders can meet.
inline constexpr std::uint8_t kRejectFunds = 1;
inline constexpr std::uint8_t kRejectInventory = 2;
inline constexpr std::uint8_t kRejectQuantity = 3;
inline constexpr std::uint8_t kRejectCollar = 5;

using AccountEvent = std::variant<api::FillReport, api::PortfolioUpdate, api::OrderAck>;

struct RestingOrder {
    std::uint64_t order_id = 0;
    std::uint64_t user_id = 0;
    std::uint64_t asset_id = 0;
    std::uint8_t side = 0;  // 0 buy, 1 sell
    std::uint64_t price = 0;
    std::uint64_t quantity = 0;  // still open
    std::uint64_t filled = 0;
    std::uint64_t placed_ns = 0;
    bool operator==(const RestingOrder&) const = default;
};

// One tradable asset as the robot sees it.
struct TradedAsset {
    std::uint64_t asset_id = 0;
    std::uint64_t tick_size = 100;
    std::uint64_t max_order_qty = 10'000;
    std::uint64_t collar_bps = 500;

    static TradedAsset from(const api::AssetDescription& a);
};

struct AccountSettings {
    std::vector<TradedAsset> assets;
    std::optional<std::uint64_t> bank_asset_id;
    std::int64_t bank_cash = 1'000'000'000;            // 100,000.00
    std::int64_t book_cash = 200'000'000;              // 20,000.00 per book
    std::int64_t book_inventory = 200;                 // units per book
    std::size_t resting_per_book = 3;                  // the robot keeps this many orders working
    std::uint64_t order_lifetime_ns = 45'000'000'000;  // older orders are withdrawn
    std::uint32_t reject_percent = 8;                  // orders the robot sends knowing they fail
    std::uint32_t taker_percent = 15;                  // orders that cross the spread at once
    std::size_t subscriber_queue = 4096;
};

class DemoAccounts {
  public:
    DemoAccounts(AccountSettings settings, std::uint64_t seed);

    // Which assets one stream carries; empty means all.
    using AssetFilter = std::function<bool(std::uint64_t asset_id)>;

    // A stream of the user's events, starting with its holdings in every asset. The account is
    // opened on first use. A subscriber that falls behind loses events, never blocks.
    chan::Receiver<AccountEvent> subscribe(std::uint64_t user_id, AssetFilter wants = {});

    // A user's fill or holding in a market these accounts do not trade (an arena's, whose own
    // model keeps the books), passed on unchanged to that user's streams if it has an account.
    void forward(const api::FillReport& fill);
    void forward(const api::PortfolioUpdate& holding);

    // The public market the robot trades against.
    void on_book(const api::BookSnapshot& book);
    void on_trade(const api::TradePrint& trade);

    // One robot turn for every open account: withdraw stale orders, then top up each book.
    void step(std::uint64_t now_ns);

    std::vector<api::PortfolioUpdate> holdings(std::uint64_t user_id);
    std::vector<RestingOrder> resting_orders(std::uint64_t user_id, std::uint64_t asset_id);
    // Removes the order and releases what it held; the holding change is streamed.
    std::optional<RestingOrder> cancel(std::uint64_t user_id, std::uint64_t order_id);

  private:
    struct Holding {
        std::int64_t cash = 0;
        std::int64_t frozen_cash = 0;
        std::int64_t inventory = 0;
        std::int64_t frozen_inventory = 0;
    };
    struct Subscriber {
        chan::Sender<AccountEvent> queue;
        AssetFilter wants;
    };
    struct Account {
        std::map<std::uint64_t, Holding> holdings;  // every asset, the bank included
        std::vector<RestingOrder> orders;
        std::vector<Subscriber> subscribers;
    };
    struct Quote {
        std::uint64_t bid = 0;
        std::uint64_t bid_qty = 0;
        std::uint64_t ask = 0;
        std::uint64_t ask_qty = 0;
    };

    Account& account_locked(std::uint64_t user_id);
    void emit(Account& a, const AccountEvent& e);
    bool trades(std::uint64_t asset_id) const;
    void emit_holding(Account& a, std::uint64_t user_id, std::uint64_t asset_id);
    void place(Account& a, std::uint64_t user_id, const TradedAsset& asset, const Quote& q,
               std::uint64_t now_ns);
    void fill(Account& a, RestingOrder& o, std::uint64_t qty, std::uint64_t price,
              std::uint8_t liquidity, std::uint64_t now_ns);
    void release(Account& a, const RestingOrder& o);
    // Takes a resting order off the book: releases what it held and says so on the streams.
    void withdraw(Account& a, const RestingOrder& o);
    std::uint64_t random(std::uint64_t lo, std::uint64_t hi);

    AccountSettings settings_;
    std::mutex mu_;
    std::uint64_t rng_;
    std::uint64_t next_order_id_ = 1000;
    std::map<std::uint64_t, Account> accounts_;
    std::map<std::uint64_t, Quote> quotes_;
};

}  // namespace zx::sim
