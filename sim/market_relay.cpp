#include "sim/market_relay.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "client-api/feed/encode.hpp"
#include "sim/asset_catalog.hpp"

namespace zx::sim {
namespace {

using namespace std::chrono_literals;

// Steps a slow client may fall behind before it misses some; the next step carries a
// full snapshot of every book anyway.
constexpr std::size_t kClientBacklog = 64;
constexpr auto kStopCheck = 100ms;
constexpr auto kWriteLimit = 2s;

std::uint64_t wall_ns() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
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
        offset += 25'000;
    }
    return out;
}

void append_step(std::vector<std::byte>& out, const ModelOutput& step) {
    for (const auto& s : step.snapshots)
        api::append_frame(out, api::kind::kBookSnapshot, api::encode(s));
    for (const auto& t : step.trades)
        api::append_frame(out, api::kind::kTradePrint, api::encode(t));
    for (const auto& f : step.fills)
        api::append_frame(out, api::kind::kFillReport, api::encode(f));
    for (const auto& p : step.portfolios)
        api::append_frame(out, api::kind::kPortfolioUpdate, api::encode(p));
}

MarketRelay::MarketRelay(const RelayConfig& config, LogFn log)
    : config_(config), log_(std::move(log)), model_(config.seed) {}

Result<std::unique_ptr<MarketRelay>> MarketRelay::start(const RelayConfig& config,
                                                        std::vector<MarketSpec> markets,
                                                        LogFn log) {
    if (!(config.snapshot_rate > 0) || !std::isfinite(config.snapshot_rate)) {
        return fail("snapshot rate must be a positive number");
    }
    std::unique_ptr<MarketRelay> relay(new MarketRelay(config, std::move(log)));
    for (const auto& m : markets)
        relay->model_.add(m, 0);
    auto server = TcpServer::start(config.port, [r = relay.get()](net::Socket& s) { r->serve(s); });
    if (!server) return std::unexpected(server.error());
    relay->server_ = std::move(*server);
    relay->stepper_ = std::thread([r = relay.get()] { r->run_steps(); });
    return relay;
}

MarketRelay::~MarketRelay() {
    stop();
}

void MarketRelay::stop() {
    stopping_.store(true);
    if (stepper_.joinable()) stepper_.join();
    if (server_) server_->stop();
}

void MarketRelay::add_market(const MarketSpec& spec) {
    std::lock_guard lk(model_mu_);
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
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(1.0 / config_.snapshot_rate));
    auto next = std::chrono::steady_clock::now();
    ModelOutput step;
    while (!stopping_.load()) {
        step.clear();
        {
            std::lock_guard lk(model_mu_);
            model_.step(model_ms(), wall_ns(), step);
        }
        auto batch = std::make_shared<std::vector<std::byte>>();
        append_step(*batch, step);
        broadcast(std::move(batch));

        next += period;
        const auto now = std::chrono::steady_clock::now();
        if (next < now) next = now;  // fell behind: skip rather than burst
        while (!stopping_.load() && std::chrono::steady_clock::now() < next) {
            std::this_thread::sleep_until(
                std::min(next, std::chrono::steady_clock::now() + kStopCheck));
        }
    }
}

void MarketRelay::broadcast(Batch batch) {
    std::lock_guard lk(clients_mu_);
    std::erase_if(clients_, [&](const chan::Sender<Batch>& c) {
        return c.try_send(batch) == chan::SendError::Disconnected;
    });
}

void MarketRelay::serve(net::Socket& sock) {
    auto [tx, rx] = chan::bounded<Batch>(kClientBacklog);
    {
        std::lock_guard lk(clients_mu_);
        clients_.push_back(std::move(tx));
    }
    (void)net::set_nodelay(sock);
    if (log_) log_("relay: client connected");
    while (!stopping_.load()) {
        auto [batch, err] = rx.recv_timeout(kStopCheck);
        if (err == chan::RecvError::Disconnected) break;
        if (!batch) continue;
        // One write per step: every frame of the step goes out together.
        if (!net::write_all(sock, **batch, net::deadline_in(kWriteLimit))) break;
    }
    if (log_) log_("relay: client gone");
}

}  // namespace zx::sim
