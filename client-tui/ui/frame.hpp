#pragma once
// The per-frame draw: one read of the shared state into a frame model, then the top bar,
// the current screen's panels and the help overlay drawn from it.

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "client-tui/app.hpp"
#include "client-tui/ui/top_bar.hpp"
#include "client-tui/ui/widgets/arena_list.hpp"
#include "client-tui/ui/widgets/asset_info.hpp"
#include "client-tui/ui/widgets/asset_list.hpp"
#include "client-tui/ui/widgets/event_log.hpp"
#include "client-tui/ui/widgets/feed_health.hpp"
#include "client-tui/ui/widgets/fill_tape.hpp"
#include "client-tui/ui/widgets/my_orders.hpp"
#include "client-tui/ui/widgets/order_book.hpp"
#include "client-tui/ui/widgets/participants.hpp"
#include "client-tui/ui/widgets/portfolio.hpp"
#include "client-tui/ui/widgets/price_chart.hpp"
#include "term/buffer.hpp"

namespace zx::tui {

using PanelModel = std::variant<AssetListModel, ArenaListModel, PortfolioModel, EventLogModel,
                                FillTapeModel, ChartModel, OrderBookModel, AssetInfoModel,
                                ParticipantsModel, MyOrdersModel, FeedHealthModel>;

struct PanelDraw {
    term::Rect area;
    PanelModel model;
};

// Everything one dashboard frame shows, as plain values.
struct FrameModel {
    TopBarModel top;
    term::Rect top_area;
    std::vector<PanelDraw> panels;
    bool help = false;
    std::size_t help_scroll = 0;
    bool replay = false;                   // the help lists the replay keys
    std::optional<std::string> kill_note;  // under the help's "k" row: what it would cancel
    std::optional<LogEntry> log_popup;     // a log line read whole
    // When the picture changes with no new data (a stale age ticking, a prompt running out).
    std::optional<std::chrono::steady_clock::time_point> redraw_at;
};

// The caller holds the dashboard's read lock.
FrameModel frame_model(const App& app, const DashboardData& d, term::Rect area,
                       std::chrono::steady_clock::time_point now);

// Draws a model; it takes no lock.
void draw_frame_model(term::Buffer& buf, const FrameModel& m);

// The whole frame of the login screen or the dashboard: returns when it should next be
// drawn even if nothing else changes.
std::optional<std::chrono::steady_clock::time_point> draw_frame(
    term::Buffer& buf, App& app,
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

}  // namespace zx::tui
