// The aggregator's write side under load: a million mixed events applied in batches of 256
// while a drawing thread takes the read lock 60 times a second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired.hpp"
#include "client-tui/data/aggregator.hpp"
#include "client-tui/data/dashboard_state.hpp"

namespace {

using namespace zx::tui;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kEvents = 1'000'000;
constexpr std::uint64_t kAssets = 40;
constexpr std::uint64_t kArenas = 4;
constexpr std::uint64_t kMembers = 20;  // per arena
constexpr std::uint64_t kArenaAssetBase = kArenaAssetIdMin + 1;

double ns_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::nano>(b - a).count();
}

double percentile(std::vector<double> v, double q) {
    const auto k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

std::uint64_t market_asset(std::mt19937_64& rng) {
    // One book update in eight is an arena market's.
    if (rng() % 8 == 0) return kArenaAssetBase + rng() % kArenas;
    return 1 + rng() % kAssets;
}

BookRecord book(std::uint64_t asset, std::mt19937_64& rng) {
    BookRecord r;
    r.asset_id = asset;
    const std::uint64_t mid = 1'000'000 + rng() % 5'000;
    for (std::uint64_t i = 0; i < 10; ++i) {
        r.bids[i] = {mid - 50 - 100 * i, 1 + rng() % 500};
        r.asks[i] = {mid + 50 + 100 * i, 1 + rng() % 500};
    }
    r.best_bid = r.bids[0].price;
    r.best_ask = r.asks[0].price;
    r.volume_a = rng() % 100'000;
    r.volume = r.volume_a;
    r.trades_a = rng() % 10'000;
    r.session_state = 4;
    return r;
}

std::vector<ArenaRow> arena_rows() {
    std::vector<ArenaRow> rows;
    for (std::uint64_t a = 0; a < kArenas; ++a)
        rows.push_back({"Trading", "INV-" + std::to_string(a), "Arena " + std::to_string(a),
                        500 + a, kArenaAssetBase + a, kMembers, a == 0});
    return rows;
}

ev::ArenaDetail arena_detail(std::uint64_t a) {
    ev::ArenaDetail d;
    d.arena_id = 500 + a;
    for (std::uint64_t u = 0; u < kMembers; ++u) {
        d.labels.push_back({"trader-" + std::to_string(u), 9000 + u, 1'000'000'000, 100});
        ParticipantRow row;
        row.user_id = 9000 + u;
        row.cash = 1'000'000'000;
        row.inventory = 100;
        row.initial_cash = 1'000'000'000;
        row.initial_inventory = 100;
        row.initial_price = 1'000'000;
        d.rows.push_back(std::move(row));
    }
    return d;
}

// What the feeds send, per 1024 events: mostly books and trades, the rest the
// user's and the arena members' fills and holdings, a few log lines, and now and
// then a status, a link change or an arena refresh.
std::vector<DataEvent> event_pool(std::size_t n) {
    std::mt19937_64 rng(42);
    std::vector<DataEvent> pool;
    pool.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned slot = static_cast<unsigned>(rng() % 1024);
        const std::uint64_t user = 9000 + rng() % kMembers;
        const std::uint64_t arena_asset = kArenaAssetBase + rng() % kArenas;
        const auto ts = static_cast<std::uint64_t>(i) * 1'000'000;
        if (slot < 512) {
            pool.emplace_back(ev::Book{book(market_asset(rng), rng)});
        } else if (slot < 712) {
            pool.emplace_back(ev::Trade{{1'000'000 + rng() % 5000, 1 + rng() % 50,
                                         market_asset(rng), ts, static_cast<std::uint8_t>(i & 1)}});
        } else if (slot < 812) {
            pool.emplace_back(ev::ParticipantPortfolio{
                {user, arena_asset, static_cast<std::int64_t>(1'000'000'000 - rng() % 1'000'000), 0,
                 static_cast<std::int64_t>(rng() % 200), 0}});
        } else if (slot < 892) {
            pool.emplace_back(ev::ParticipantFill{{user, arena_asset, 0, 1, 5, 1'000'000, ts, 0}});
        } else if (slot < 942) {
            pool.emplace_back(ev::OwnFill{{7, 1 + rng() % kAssets, 1, 0, 3, 1'000'100, ts, 0}});
        } else if (slot < 992) {
            const auto cash = static_cast<std::int64_t>(5'000'000'000 - rng() % 1'000'000);
            pool.emplace_back(ev::OwnPortfolio{1 + rng() % kAssets, cash, 40, 0, 0, cash, 40});
        } else if (slot < 1018) {
            pool.emplace_back(ev::Log{LogLevel::Info, "Book snapshot for asset #" +
                                                          std::to_string(1 + rng() % kAssets) +
                                                          " applied after reconnect"});
        } else if (slot < 1020) {
            pool.emplace_back(ev::Status{"Cancelled 3 of 3 open orders"});
        } else if (slot < 1022) {
            pool.emplace_back(ev::MarketLink{true});
        } else if (slot < 1023) {
            pool.emplace_back(ev::Arenas{arena_rows()});
        } else {
            pool.emplace_back(arena_detail(rng() % kArenas));
        }
    }
    return pool;
}

// The state after a while of trading: every book, ring and arena already populated.
void warm_up(DashboardState& state) {
    const auto lock = state.write_lock();
    DashboardData& d = state.data();
    std::mt19937_64 rng(7);
    for (std::uint64_t a = 1; a <= kAssets; ++a) {
        d.books[a] = book(a, rng);
        d.asset_names[a] = "SYM" + std::to_string(a);
        d.portfolio_assets.insert(a);
        d.portfolios[a] = PortfolioRow{a, 5'000'000'000, 40, 0, 0, 5'000'000'000, 40};
    }
    for (std::uint64_t a = 0; a < kArenas; ++a)
        d.books[kArenaAssetBase + a] = book(kArenaAssetBase + a, rng);
    revalue_holdings(d);
    apply_event(d, ev::Arenas{arena_rows()});
    for (std::uint64_t a = 0; a < kArenas; ++a)
        apply_event(d, arena_detail(a));
    for (std::size_t i = 0; i < kTradeCapacity; ++i)
        apply_event(d, ev::Trade{{1'000'000, 1, 1 + i % kAssets, i, 0}});
    for (std::size_t i = 0; i < kFillCapacity; ++i)
        apply_event(d, ev::OwnFill{{7, 1 + i % kAssets, 0, 1, 1, 1'000'000, i, 0}});
    for (std::size_t i = 0; i < kEventLogCapacity; ++i)
        apply_event(d, ev::Log{LogLevel::Info, "Market data: TCP relay 127.0.0.1:7001"});
}

// A stand-in for the event loop: reads under the read lock the way the widgets
// do, once per panel, 60 times a second.
void drawing_thread(DashboardState& state, const std::atomic<bool>& stop,
                    std::atomic<std::uint64_t>& frames) {
    auto next = Clock::now();
    std::uint64_t sink = 0;
    while (!stop.load(std::memory_order_relaxed)) {
        next += std::chrono::microseconds(16'667);
        std::this_thread::sleep_until(next);
        for (int panel = 0; panel < 6; ++panel) {
            const auto lock = state.read_lock();
            const DashboardData& d = state.data();
            for (const auto& [id, b] : d.books)
                sink += b.best_bid + b.best_ask;
            for (auto it = d.fills.rbegin(); it != d.fills.rend() && it - d.fills.rbegin() < 30;
                 ++it)
                sink += it->price;
        }
        frames.fetch_add(1, std::memory_order_relaxed);
    }
    benchmark::DoNotOptimize(sink);
}

// Per batch: the aggregator's own steps (take up to 256 events from the channel,
// apply them under the write lock, bump the generation), each batch paired with a
// memcpy of the batch's event bytes timed right after it, so a busy machine slows
// both alike.
void BM_Aggregator(benchmark::State& st) {
    const std::vector<DataEvent> pool = event_pool(16 * kAggregatorBatch);
    for (auto _ : st) {
        DashboardState state;
        warm_up(state);
        std::atomic<bool> stop{false};
        std::atomic<std::uint64_t> frames{0};
        std::thread reader(drawing_thread, std::ref(state), std::cref(stop), std::ref(frames));

        std::vector<double> hold_ns;
        std::vector<double> copy_ns;
        hold_ns.reserve(kEvents / kAggregatorBatch + 1);
        copy_ns.reserve(kEvents / kAggregatorBatch + 1);
        std::vector<DataEvent> batch;
        batch.reserve(kAggregatorBatch);
        std::vector<std::byte> copy_dst(kAggregatorBatch * sizeof(DataEvent));
        double busy_ns = 0;
        std::size_t applied = 0;
        std::size_t next = 0;
        while (applied < kEvents) {
            const std::size_t n = std::min(kAggregatorBatch, kEvents - applied);
            for (std::size_t i = 0; i < n; ++i, next = (next + 1) % pool.size())
                state.send(pool[next]);

            const auto t0 = Clock::now();
            batch.clear();
            while (batch.size() < kAggregatorBatch) {
                auto [e, err] = state.receiver().try_recv();
                if (!e) break;
                batch.push_back(std::move(*e));
            }
            Clock::time_point t1;
            Clock::time_point t2;
            {
                auto lock = state.write_lock();
                t1 = Clock::now();
                for (auto& e : batch)
                    apply_event(state.data(), std::move(e));
                t2 = Clock::now();
            }
            state.bump_generation();
            const auto t3 = Clock::now();

            std::memcpy(copy_dst.data(), static_cast<const void*>(batch.data()),
                        batch.size() * sizeof(DataEvent));
            benchmark::ClobberMemory();
            const auto t4 = Clock::now();

            hold_ns.push_back(ns_between(t1, t2));
            copy_ns.push_back(ns_between(t3, t4));
            busy_ns += ns_between(t0, t3);
            applied += batch.size();
        }
        stop = true;
        reader.join();

        st.SetIterationTime(busy_ns * 1e-9);
        const double hold_p50 = percentile(hold_ns, 0.50);
        const double copy_p50 = percentile(copy_ns, 0.50);
        st.counters["events_per_s"] = static_cast<double>(applied) / (busy_ns * 1e-9);
        st.counters["hold_p50_us"] = hold_p50 * 1e-3;
        st.counters["hold_p99_us"] = percentile(hold_ns, 0.99) * 1e-3;
        st.counters["memcpy_p50_us"] = copy_p50 * 1e-3;
        st.counters["ratio"] = hold_p50 / copy_p50;
        st.counters["reader_frames"] = static_cast<double>(frames.load());
    }
}
BENCHMARK(BM_Aggregator)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// A flood of the user's own maker fills against a long list at one price: each fill must cost
// what it costs against a one-order list (a search, not a sort of the level). Subject: a fill
// against 5,000 listed orders at its price; baseline: the same fill against one.
MyOrders resting_at_one_price(std::size_t count) {
    std::vector<OwnOrder> orders;
    for (std::size_t i = 0; i < count; ++i) {
        orders.push_back(OwnOrder{i + 1, 0, 1'000'000, std::uint64_t{1} << 40, 0, i});
    }
    MyOrders mine;
    mine.orders = in_book_order(std::move(orders));
    return mine;
}

void BM_OwnFillFlood(benchmark::State& st) {
    MyOrders one = resting_at_one_price(1);
    MyOrders many = resting_at_one_price(5'000);
    FillReport fill{};
    fill.side = 0;
    fill.liquidity = 1;
    fill.price = 1'000'000;
    fill.quantity = 1;
    constexpr int kFills = 1'000;  // per iteration, so the clock's resolution does not count
    bench::paired(
        st, [] {},
        [&] {
            for (int i = 0; i < kFills; ++i)
                benchmark::DoNotOptimize(apply_own_fill_to_orders(one, fill));
        },
        [&] {
            for (int i = 0; i < kFills; ++i)
                benchmark::DoNotOptimize(apply_own_fill_to_orders(many, fill));
        });
    st.counters["ns_per_fill"] = st.counters["subject_us"] * 1e3 / kFills;
}
BENCHMARK(BM_OwnFillFlood)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
