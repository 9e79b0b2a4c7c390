/*
 * Checks which asset a kill switch press targets, worked out from the screen, the selection and
 * the hub's data, and that the press reports whether a target was found, not whether its request
 * got into the bounded queue.
 */
#include "client-tui/data/kill_switch.hpp"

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
    // Only 7 stays listed: 3 is the arena's market and 100002 is left out too, so rows 1 and 2 lie
    // past the end.
    const std::optional<std::uint64_t> expected[] = {7, std::nullopt, std::nullopt};
    for (std::size_t selected = 0; selected < 3; ++selected) {
        a.view.market_selected = selected;
        const auto lock = a.hub->read_lock();
        EXPECT_EQ(kill_switch_target(a, a.hub->data()), expected[selected]) << selected;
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
    // Nothing reads the queue, so 32 of the 40 requests fill it and 8 are lost.
    EXPECT_EQ(rx.size(), 32u);

    a.kill_tx.reset();  // a handler that is gone loses the request, nothing more
    EXPECT_TRUE(trigger_kill_switch(a));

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
