#pragma once
// The arena thread: the user's arenas, their participants, and destroy requests.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client-api/arena/client.hpp"
#include "client-api/arena/messages.hpp"
#include "client-api/session/runtime_session.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "common/channel.hpp"

namespace zx::tui {

inline constexpr std::string_view kArenaLogTarget = "zentrivox_tui::data::arena";

struct ArenaTiming {
    std::chrono::milliseconds cycle_pause{2000};
    std::chrono::milliseconds request_timeout{10000};
};

struct ArenaThreadArgs {
    chan::Receiver<std::monostate> stop;
    std::string endpoint;
    api::Bytes16 token{};
    std::uint64_t my_uid = 0;
    chan::Receiver<std::uint64_t> commands;
    std::shared_ptr<DashboardState> state;
    ArenaTiming timing{};
};

// "A-{arena_id}" unless the report's info is an object with a string "name".
std::string arena_asset_name(const api::ArenaStatusReport& report);

// What one list answer shows: a row and a name per arena, in the service's order.
std::vector<ArenaRow> arena_rows(const std::vector<api::ArenaStatusReport>& reports,
                                 std::uint64_t my_uid);
ev::AssetNames arena_names(const std::vector<api::ArenaStatusReport>& reports);
// One arena's labels, and rows for the participants `known` does not know yet: the rows the
// dashboard has keep their fill counts and returns.
ev::ArenaDetail arena_detail(std::uint64_t arena_id, const api::ArenaCreatedReport& info,
                             std::uint64_t my_uid, const std::function<bool(std::uint64_t)>& known);

// One polling cycle at a time; the thread loop adds the pause and the stop checks.
class ArenaPoller {
  public:
    ArenaPoller(ArenaThreadArgs& args);

    // Destructions first, then the list, names, details and the list event.
    void cycle();
    std::uint64_t cycles() const { return cycle_; }

  private:
    void run_destructions();
    void send_details(const api::ArenaStatusReport& report, bool is_owner);

    ArenaThreadArgs& args_;
    api::ArenaClient client_;
    std::uint64_t cycle_ = 0;
};

void run_arena_thread(ArenaThreadArgs args);

}  // namespace zx::tui
