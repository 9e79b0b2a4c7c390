/*
 * Calls the kill switch directly, without keys, to check which asset it picks and what becomes of
 * a request that cannot be delivered. trigger_kill_switch reports whether there was something to
 * act on, not whether the request got through.
 */
#include "client-tui/kill_switch.hpp"

#include <gtest/gtest.h>

#include "tests/client-tui/fixtures.hpp"

namespace zx::tui {
namespace {

using namespace testing;

TEST(KillSwitch, MarketListLeavesOutArenaMarkets) {
    App a = dashboard_app();
    a.view.screen = Screen::Market;
    for (std::uint64_t id : {7, 3, 100002})
        add_book(a, id);
    add_arena(a, 50, 3);  // an arena whose market has an exchange-range id
    // Either sign is enough to leave an asset out: 3 because an arena trades it, 100002 by its id
    // alone, as no arena here has it.
    const std::pair<std::uint64_t, std::optional<std::uint64_t>> rows[] = {
        {7, 7}, {3, std::nullopt}, {100002, std::nullopt}};
    for (const auto& [selected, expected] : rows) {
        a.view.market.choose(selected);
        const auto lock = a.hub->read_lock();
        EXPECT_EQ(kill_switch_target(a, a.hub->data()), expected) << selected;
    }
}

TEST(KillSwitch, PressesBeyondTheQueueAreDroppedWithoutBlocking) {
    App a = dashboard_app();
    a.view.screen = Screen::AssetDetail;
    a.view.detail_id = 5;
    auto [tx, rx] = chan::bounded<CancelRequest>(32);
    a.kill_tx = std::move(tx);
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(trigger_kill_switch(a)) << "a target was found on press " << i;
    EXPECT_EQ(rx.size(), 32u);
    EXPECT_EQ(a.view.kills_running.size(), 32u) << "only those handed over are running";

    a.kill_tx.reset();  // a handler that is gone loses the request, nothing more
    EXPECT_TRUE(trigger_kill_switch(a));

    // A default App has not logged in, so even an open asset and a working queue give false and
    // send nothing.
    App before_login;
    before_login.view.screen = Screen::AssetDetail;
    before_login.view.detail_id = 5;
    auto [tx2, rx2] = chan::bounded<CancelRequest>(32);
    before_login.kill_tx = std::move(tx2);
    EXPECT_FALSE(trigger_kill_switch(before_login));
    EXPECT_EQ(rx2.size(), 0u);
}

}  // namespace
}  // namespace zx::tui
