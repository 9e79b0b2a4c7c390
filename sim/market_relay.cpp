/*
 * Serves market data to TCP clients as batches of encoded frames. One producer thread, either
 * run_steps() over the market model or run_load() over synthetic books, encodes a batch, and
 * broadcast() offers it to a bounded queue per connection. serve() runs for each connection,
 * empties its queue and writes to the socket, so a slow reader fills only its own queue and does
 * not hold up the producer. The loops poll stopping_, which lets stop() join them.
 */
#include "sim/market_relay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "client-api/feed/encode.hpp"
#include "common/wall_clock.hpp"
#include "sim/asset_catalog.hpp"

namespace zx::sim {
namespace {

using namespace std::chrono_literals;

// Steps a slow client may fall behind before it misses some; the next step carries a
// full snapshot of every book anyway.
constexpr std::size_t kClientBacklog = 64;
// Under a synthetic load every batch counts: a client must fall seconds behind to lose one.
constexpr std::size_t kLoadBacklog = 8192;
constexpr auto kLoadTick = 1ms;
constexpr auto kStopCheck = 100ms;
// A client that does not take a whole batch within this time is disconnected.
constexpr auto kWriteLimit = 2s;

std::uint64_t steady_ns() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

}  // namespace

std::vector<MarketSpec> exchange_markets() {
    std::vector<MarketSpec> out;
    std::uint64_t offset = 30'000;  // the first asset opens in continuous trading
    for (const auto& a : exchange_catalog()) {
        MarketSpec m;
        m.asset_id = a.asset_id;
        m.reference_price = a.reference_price;
        m.tick_size = a.tick_size;
        m.volatility_ticks = a.volatility_ticks;
        m.phase_offset_ms = offset;
        out.push_back(std::move(m));
        // Each later asset starts 25 s further into its phase cycle: 30,000 ms, then 55,000, then
        // 80,000, which staggers their phases.
        offset += 25'000;
    }
    return out;
}

void append_step(std::vector<std::byte>& out, const ModelOutput& step) {
    for (const auto& s : step.snapshots)
        api::append_frame(out, s);
    for (const auto& t : step.trades)
        api::append_frame(out, t);
    for (const auto& f : step.fills)
        api::append_frame(out, f);
    for (const auto& p : step.portfolios)
        api::append_frame(out, p);
}

MarketRelay::MarketRelay(const RelayConfig& config, LogFn log)
    : config_(config), log_(std::move(log)), model_(config.seed) {}

Result<std::unique_ptr<MarketRelay>> MarketRelay::start(const RelayConfig& config,
                                                        std::vector<MarketSpec> markets,
                                                        LogFn log) {
    // The negated comparison also catches NaN, which compares false with every number; infinity
    // needs the second test. Zero passes and, without a load, leaves a server that sends nothing.
    if (!(config.snapshot_rate >= 0) || !std::isfinite(config.snapshot_rate)) {
        return fail("snapshot rate must be a non-negative number");
    }
    std::unique_ptr<MarketRelay> relay(new MarketRelay(config, std::move(log)));
    for (const auto& m : markets)
        relay->model_.add(m, 0);
    auto server = TcpServer::start(config.port, [r = relay.get()](net::Socket& s) { r->serve(s); });
    if (!server) return std::unexpected(server.error());
    relay->server_ = std::move(*server);
    // An active load replaces the market steps, whatever the snapshot rate is.
    if (config.load.active()) {
        relay->stepper_ = std::thread([r = relay.get()] { r->run_load(); });
    } else if (config.snapshot_rate > 0) {
        relay->stepper_ = std::thread([r = relay.get()] { r->run_steps(); });
    }
    return relay;
}

MarketRelay::~MarketRelay() {
    stop();
}

void MarketRelay::stop() {
    // Must come before the joins: run_steps() ends only when it sees this flag.
    stopping_.store(true);
    if (stepper_.joinable()) stepper_.join();
    if (server_) server_->stop();
}

void MarketRelay::add_market(const MarketSpec& spec) {
    std::lock_guard lk(model_mu_);
    // The current model time is the market's birth, so its phases count from now and not from the
    // relay's start.
    model_.add(spec, model_ms());
}

void MarketRelay::remove_market(std::uint64_t asset_id) {
    std::lock_guard lk(model_mu_);
    model_.remove(asset_id);
}

std::uint64_t MarketRelay::model_ms() const {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started_);
    return static_cast<std::uint64_t>(std::max<std::int64_t>(ms.count(), 0));
}

void MarketRelay::run_steps() {
    // A rate of 10 gives a 100 ms period. start() runs this only for a rate above zero, so the
    // division is defined.
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / config_.snapshot_rate));
    auto next = std::chrono::steady_clock::now();
    ModelOutput step;
    while (!stopping_.load()) {
        step.clear();
        {
            // Held for the model step only; encoding and queueing run without it, so add_market()
            // and remove_market() wait less.
            std::lock_guard lk(model_mu_);
            model_.step(model_ms(), wall_clock_ns(), step);
        }
        auto batch = std::make_shared<std::vector<std::byte>>();
        append_step(*batch, step);
        broadcast(std::move(batch));

        next += period;
        const auto now = std::chrono::steady_clock::now();
        if (next < now) next = now;  // fell behind: skip rather than burst
        // Sleeps in slices of at most 100 ms, so a low rate does not delay stop().
        while (!stopping_.load() && std::chrono::steady_clock::now() < next) {
            std::this_thread::sleep_until(
                std::min(next, std::chrono::steady_clock::now() + kStopCheck));
        }
    }
}

// The schedule starts with the first client, so that a client's start-up is not measured
// as load. Stamps are taken when a batch is handed to the connections, before any wait for
// a slow reader, so falling behind shows as latency.
void MarketRelay::run_load() {
    const LoadProfile& load = config_.load;
    while (!stopping_.load()) {
        {
            std::lock_guard lk(clients_mu_);
            if (!clients_.empty()) break;
        }
        std::this_thread::sleep_for(10ms);
    }
    if (stopping_.load()) return;

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> stamps(nullptr, &std::fclose);
    if (!load.stamps_path.empty()) {
        stamps.reset(std::fopen(load.stamps_path.c_str(), "w"));
        if (!stamps && log_) log_("load: cannot write " + load.stamps_path);
    }
    if (log_) log_("load: schedule started");
    LoadBooks books(load.assets, config_.seed);
    std::optional<api::TradePrint> trade;
    // Where each phase's snapshots end, so that every snapshot is labelled with its own phase.
    std::vector<std::uint64_t> phase_ends;
    double until = 0;
    // The ends are cumulative: 1000x30,20000x5 gives 30,000 and 130,000, so the snapshot at index
    // 29,999 is in phase 0 and the one at 30,000 in phase 1.
    for (const auto& p : load.phases)
        phase_ends.push_back(due_snapshots(load.phases, until += p.seconds));
    std::size_t phase = 0;
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t sent = 0;
    bool finished = false;
    while (!stopping_.load() && !finished) {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Taken from the same elapsed time as the due count, so the last pass still sends whatever
        // remains of the schedule before the loop ends.
        finished = load_phase_index(load.phases, elapsed) == load.phases.size();
        const std::uint64_t due = due_snapshots(load.phases, elapsed);
        // Everything now due goes into one batch, which makes up for a late wake-up: at 20,000 per
        // second a 3 ms gap yields about 60 snapshots, all with the same stamp.
        if (due > sent) {
            auto batch = std::make_shared<std::vector<std::byte>>();
            const std::uint64_t stamp = steady_ns();
            const std::uint64_t now = wall_clock_ns();
            for (; sent < due; ++sent) {
                // A loop, because a phase may hold no snapshots at all and is then stepped over.
                while (phase + 1 < phase_ends.size() && sent >= phase_ends[phase])
                    ++phase;
                const auto& s = books.next(now, &trade);
                api::append_frame(*batch, s);
                if (trade) api::append_frame(*batch, *trade);
                if (stamps) {
                    std::fprintf(stamps.get(), "%llu %llu %llu %zu\n",
                                 static_cast<unsigned long long>(s.asset_id),
                                 static_cast<unsigned long long>(s.opaque_0),
                                 static_cast<unsigned long long>(stamp), phase);
                }
            }
            broadcast(std::move(batch));
        }
        std::this_thread::sleep_for(kLoadTick);
    }
    if (log_) {
        log_(
            fmt::format("load: schedule {} after {} snapshots; {} batches dropped for slow clients",
                        finished ? "finished" : "stopped", sent, dropped_batches_.load()));
    }
}

// Offers the batch to each client without waiting for queue space. A full queue loses this batch
// but keeps its client, and the counter goes up per client, so one batch missed by two clients
// counts as two. A disconnected queue means serve() has returned, and its entry is removed here.
void MarketRelay::broadcast(Batch batch) {
    std::lock_guard lk(clients_mu_);
    std::erase_if(clients_, [&](const chan::Sender<Batch>& c) {
        const auto sent = c.try_send(batch);
        if (sent == chan::SendError::Full) dropped_batches_.fetch_add(1);
        return sent == chan::SendError::Disconnected;
    });
}

// Puts the sending end in clients_ and keeps the receiving end local, so returning for any reason
// closes the queue and a later broadcast() removes the entry. A new client starts with the next
// batch; nothing earlier is replayed.
void MarketRelay::serve(net::Socket& sock) {
    const LoadProfile& load = config_.load;
    auto [tx, rx] = chan::bounded<Batch>(load.active() ? kLoadBacklog : kClientBacklog);
    {
        std::lock_guard lk(clients_mu_);
        clients_.push_back(std::move(tx));
    }
    (void)net::set_nodelay(sock);
    if (log_) log_("relay: client connected");
    const auto connected = std::chrono::steady_clock::now();
    const auto drop_after = std::chrono::duration<double>(load.drop_every_s);
    while (!stopping_.load()) {
        if (load.drop_every_s > 0 && std::chrono::steady_clock::now() - connected >= drop_after) {
            if (log_) log_("load: dropping the connection");
            break;
        }
        // The timeout lets an idle connection notice stopping_ and its drop time even when no
        // batch comes.
        auto [batch, err] = rx.recv_timeout(kStopCheck);
        if (err == chan::RecvError::Disconnected) break;
        if (!batch) continue;
        // One write per step: every frame of the step goes out together.
        if (!net::write_all(sock, **batch, net::deadline_in(kWriteLimit))) break;
    }
    if (log_) log_("relay: client gone");
}

}  // namespace zx::sim
