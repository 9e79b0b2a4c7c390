#pragma once
// The runtimes the simulator offers and the ports of every service behind them.

#include <cstdint>
#include <optional>
#include <vector>

#include "client-api/admin/records.hpp"

namespace zx::sim {

inline constexpr std::uint64_t kExchangeRuntimeId = 1;
inline constexpr std::uint64_t kArenaRuntimeId = 2;
// Arenas 1 and 2 are seeded at start; the arena runtime advertises their markets' books so
// that the kill switch can reach them.
inline constexpr std::uint64_t kDemoArenaCount = 2;

// Every service port follows from the admin port, so one number moves a whole simulator.
struct PortPlan {
    std::uint16_t admin = 0;
    std::uint16_t exchange_control = 0;
    std::uint16_t exchange_observer = 0;
    std::uint16_t exchange_relay = 0;
    std::uint16_t exchange_ingress_base = 0;  // book i (from 0) trades at base + i
    std::uint16_t arena_control = 0;
    std::uint16_t arena_observer = 0;
    std::uint16_t arena_relay = 0;
    std::uint16_t arena_service = 0;
    std::uint16_t arena_ingress = 0;
    std::uint16_t arena_book_ingress_base = 0;  // demo arena i (from 1) trades at base + i - 1
    std::uint16_t market_data_base = 0;         // multicast port of book i is base + i

    // admin + 1, 2, 3 for the exchange's control, observer and relay; + 10 onward for its
    // books; + 21 to 25 for the arena runtime, + 26 onward for its demo arenas' books; + 100 onward
    // for market data. `admin` must be at most 65335.
    static PortPlan from_admin(std::uint16_t admin);
};

struct SimRuntime {
    api::RuntimeDescriptor descriptor;
    std::vector<api::AssetDescription> assets;  // what a session on this runtime may see
    std::optional<std::uint64_t> bank_asset_id;
};

// One exchange runtime with three books, and with `with_arena` an arena runtime that has no
// books until arenas are made. Endpoints are on 127.0.0.1; each start gets a new boot epoch.
std::vector<SimRuntime> build_runtimes(const PortPlan& ports, bool with_arena);

}  // namespace zx::sim
