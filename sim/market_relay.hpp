#pragma once
// The simulator's market data relay: steps the market model at the snapshot rate and streams
// every step to each connected client as length-prefixed feed frames, one write per step.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/channel.hpp"
#include "common/error.hpp"
#include "sim/load_feed.hpp"
#include "sim/market_model.hpp"
#include "sim/tcp_server.hpp"

namespace zx::sim {

inline constexpr double kDefaultSnapshotRate = 10.0;

struct RelayConfig {
    std::uint16_t port = 0;  // on 127.0.0.1; 0 picks a free port
    std::uint64_t seed = 1;
    // Model steps (snapshots per asset) per second; 0 keeps the relay silent.
    double snapshot_rate = kDefaultSnapshotRate;
    // When active, the relay sends this synthetic load instead of the market model.
    LoadProfile load{};
};

// The exchange's listed assets as relay markets.
std::vector<MarketSpec> exchange_markets();

// Encodes one model step as relay frames: snapshots, then trades, fills and holdings.
void append_step(std::vector<std::byte>& out, const ModelOutput& step);

class MarketRelay {
  public:
    using Batch = std::shared_ptr<const std::vector<std::byte>>;
    using LogFn = std::function<void(const std::string&)>;

    static Result<std::unique_ptr<MarketRelay>> start(const RelayConfig& config,
                                                      std::vector<MarketSpec> markets, LogFn log);
    ~MarketRelay();
    MarketRelay(const MarketRelay&) = delete;
    MarketRelay& operator=(const MarketRelay&) = delete;

    std::uint16_t port() const { return server_ ? server_->port() : 0; }
    // Adds a market (an arena's, say) from the next step on; a known asset id is ignored.
    void add_market(const MarketSpec& spec);
    // Its snapshots stop with the next step (an arena that was destroyed).
    void remove_market(std::uint64_t asset_id);
    void stop();

  private:
    MarketRelay(const RelayConfig& config, LogFn log);
    void run_steps();
    void run_load();
    void serve(net::Socket& sock);
    void broadcast(Batch batch);
    std::uint64_t model_ms() const;

    RelayConfig config_;
    LogFn log_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::atomic<bool> stopping_{false};

    std::mutex model_mu_;
    MarketModel model_;

    std::mutex clients_mu_;
    std::vector<chan::Sender<Batch>> clients_;
    std::atomic<std::uint64_t> dropped_batches_{0};  // not queued for a slow client

    std::unique_ptr<TcpServer> server_;
    std::thread stepper_;
};

}  // namespace zx::sim
