#include "client-tui/data/dashboard_state.hpp"

namespace zx::tui {

DashboardState::DashboardState() {
    auto [tx, rx] = chan::bounded<DataEvent>(kEventCapacity);
    events_tx_ = std::move(tx);
    events_rx_ = std::move(rx);
}

namespace {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

}  // namespace

void apply_event(DashboardData& data, DataEvent&& e) {
    std::visit(
        Overloaded{
            [&](ev::Book& b) { data.books[b.record.asset_id] = std::move(b.record); },
            [&](ev::Log& l) {
                if (data.event_log.size() >= kEventLogCapacity) data.event_log.pop_front();
                data.event_log.push_back(
                    LogEntry{std::move(l.text), std::chrono::system_clock::now(), l.level});
            },
            [&](ev::Status& s) {
                data.status = StatusMessage{std::move(s.text), std::chrono::steady_clock::now()};
            },
            [&](ev::MarketLink& m) { data.market_connected = m.connected; },
            [&](ev::Arenas& a) { data.arenas = std::move(a.rows); },
        },
        e);
}

}  // namespace zx::tui
