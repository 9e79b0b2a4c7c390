#pragma once
// A synthetic relay load for measuring a client: book snapshots at scheduled rates, spread
// round robin over a few always-trading assets, each snapshot numbered so that its way
// through the client can be followed.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client-api/feed/records.hpp"
#include "common/error.hpp"
#include "sim/market_model.hpp"

namespace zx::sim {

struct LoadPhase {
    double rate = 0;  // snapshots per second over all load assets
    double seconds = 0;
};

struct LoadProfile {
    std::vector<LoadPhase> phases;  // empty: no load mode
    std::uint32_t assets = 5;       // asset ids 1 to `assets`
    double drop_every_s = 0;        // close each relay connection after this long; 0 never
    std::string stamps_path;        // "asset sequence send_ns phase" per snapshot; empty: none
    bool active() const { return !phases.empty(); }
};

// "RATExSECONDS" phases separated by commas, e.g. "1000x30,20000x5".
Result<std::vector<LoadPhase>> parse_load_phases(std::string_view text);

// Snapshots that should have been sent `elapsed_s` into the schedule; stops growing after
// the last phase.
std::uint64_t due_snapshots(const std::vector<LoadPhase>& phases, double elapsed_s);
// Index of the phase running at `elapsed_s`; phases.size() once the schedule is over.
std::size_t load_phase_index(const std::vector<LoadPhase>& phases, double elapsed_s);

// The load assets' books: a random walk of each mid with a fresh ten-level book around it.
class LoadBooks {
  public:
    LoadBooks(std::uint32_t assets, std::uint64_t seed);

    // The next snapshot in round-robin order; opaque_0 carries its asset's sequence number
    // (from 1) and opaque_16 `wall_ns`. Every eighth one comes with a trade print.
    const api::BookSnapshot& next(std::uint64_t wall_ns, std::optional<api::TradePrint>* trade);

  private:
    Rng rng_;
    std::vector<api::BookSnapshot> books_;
    std::vector<std::uint64_t> mids_;  // in ticks of 100
    std::size_t turn_ = 0;
    std::uint64_t count_ = 0;
};

}  // namespace zx::sim
