#include "client-tui/keys.hpp"

#include <gtest/gtest.h>

#include "client-tui/data/aggregator.hpp"
#include "client-tui/ui/theme.hpp"
#include "tests/client-tui/fixtures.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;
using term::KeyCode;

TEST(DashboardKeys, TabAndBackTabFollowTheTransitionTables) {
    struct Row {
        std::uint32_t from, tab, back;
    };
    for (const Row r :
         {Row{1, 2, 6}, Row{2, 4, 1}, Row{3, 4, 1}, Row{4, 6, 2}, Row{5, 6, 2}, Row{6, 1, 4}}) {
        App a = dashboard_app();
        a.screen = r.from;
        a.detail_id = 42;
        a.nav_stack.emplace_back(2, 0);
        handle_dashboard_key(a, key(KeyCode::Tab));
        EXPECT_EQ(a.screen, r.tab) << "tab from " << r.from;
        EXPECT_TRUE(a.nav_stack.empty());
        EXPECT_EQ(a.detail_id, 42u);

        App b = dashboard_app();
        b.screen = r.from;
        handle_dashboard_key(b, key(KeyCode::BackTab));
        EXPECT_EQ(b.screen, r.back) << "back-tab from " << r.from;
    }
}

TEST(DashboardKeys, DigitsSwitchScreensAndClearHistoryOnlyOnChange) {
    App a = dashboard_app();
    a.screen = kArenaDetail;
    a.nav_stack.emplace_back(kArenaList, 0);
    handle_dashboard_key(a, ch('3'));
    EXPECT_EQ(a.screen, kArenaList);
    EXPECT_TRUE(a.nav_stack.empty());

    a.nav_stack.emplace_back(kOverview, 0);
    handle_dashboard_key(a, ch('3'));  // already there: nothing
    EXPECT_EQ(a.nav_stack.size(), 1u);

    handle_dashboard_key(a, ch('4'));
    EXPECT_EQ(a.screen, kEventLog);
}

TEST(DashboardKeys, EnterAndEscNavigateDetailViews) {
    App a = dashboard_app();
    add_book(a, 7);
    add_book(a, 3);
    add_book(a, 100005);  // arena asset: not in the market list
    a.screen = kMarket;
    a.detail_id = 99;
    handle_dashboard_key(a, key(KeyCode::Down));
    handle_dashboard_key(a, key(KeyCode::Down));  // only two rows
    EXPECT_EQ(a.market_selected, 1u);
    handle_dashboard_key(a, key(KeyCode::Enter));
    EXPECT_EQ(a.screen, kAssetDetail);
    EXPECT_EQ(a.detail_id, 7u);

    handle_dashboard_key(a, key(KeyCode::Esc));
    EXPECT_EQ(a.screen, kMarket);
    EXPECT_EQ(a.detail_id, 99u);
    handle_dashboard_key(a, key(KeyCode::Esc));
    EXPECT_EQ(a.screen, kOverview);
    EXPECT_EQ(a.detail_id, 0u);
}

TEST(DashboardKeys, TabFromDetailForgetsHistory) {
    App a = dashboard_app();
    add_book(a, 1);
    a.screen = kMarket;
    handle_dashboard_key(a, key(KeyCode::Enter));
    ASSERT_EQ(a.screen, kAssetDetail);
    handle_dashboard_key(a, key(KeyCode::Tab));
    EXPECT_EQ(a.screen, kArenaList);
    handle_dashboard_key(a, key(KeyCode::Esc));
    EXPECT_EQ(a.screen, kOverview);
}

TEST(DashboardKeys, EnterOnArenaListOpensArenaAndResetsParticipant) {
    App a = dashboard_app();
    add_arena(a, 11, 100011);
    add_arena(a, 12, 100012);
    a.screen = kArenaList;
    a.participant_selected = 4;
    handle_dashboard_key(a, key(KeyCode::Down));
    handle_dashboard_key(a, key(KeyCode::Enter));
    EXPECT_EQ(a.screen, kArenaDetail);
    EXPECT_EQ(a.detail_id, 12u);
    EXPECT_EQ(a.participant_selected, 0u);
}

TEST(DashboardKeys, HelpTogglesAndEscClosesItInPlace) {
    App a = dashboard_app();
    a.screen = kMarket;
    handle_dashboard_key(a, ch('?'));
    EXPECT_TRUE(a.show_help);
    handle_dashboard_key(a, ch('?'));
    EXPECT_FALSE(a.show_help);
    handle_dashboard_key(a, ch('h'));
    handle_dashboard_key(a, key(KeyCode::Esc));
    EXPECT_FALSE(a.show_help);
    EXPECT_EQ(a.screen, kMarket);
}

TEST(DashboardKeys, ZoomStaysWithinLevelsAndNeedsAHistory) {
    App a = dashboard_app();
    a.screen = kAssetDetail;
    a.detail_id = 5;
    handle_dashboard_key(a, ch('+'));  // no history yet: nothing to zoom
    EXPECT_TRUE(a.hub->price_histories().empty());

    const std::pair<std::uint64_t, std::uint64_t> k5{5, 0};
    a.hub->price_histories()[k5] = PriceHistory{};
    for (int i = 0; i < 8; ++i)
        handle_dashboard_key(a, ch('+'));
    EXPECT_EQ(a.hub->price_histories()[k5].zoom, 7);
    handle_dashboard_key(a, ch('-'));
    EXPECT_EQ(a.hub->price_histories()[k5].zoom, 6);
    handle_dashboard_key(a, ch('a'));
    EXPECT_EQ(a.hub->price_histories()[k5].zoom, 0);

    a.screen = kMarket;  // zoom keys do nothing off the chart screens
    handle_dashboard_key(a, ch('='));
    EXPECT_EQ(a.hub->price_histories()[k5].zoom, 0);
}

TEST(DashboardKeys, KillSwitchTargetsPerScreen) {
    struct Row {
        std::uint32_t screen;
        std::uint64_t detail;
        std::optional<std::uint64_t> expected;
    };
    const Row rows[] = {
        {kMarket, 0, 4},       // market_selected 1 → second id
        {kAssetDetail, 9, 9},  // the open asset
        {kArenaDetail, 30, 100030},
        {kArenaDetail, 31, std::nullopt},  // arena gone
        {kOverview, 0, std::nullopt},
        {kArenaList, 0, std::nullopt},
        {kEventLog, 0, std::nullopt},
    };
    for (const Row& r : rows) {
        App a = dashboard_app();
        add_book(a, 2);
        add_book(a, 4);
        add_arena(a, 30, 100030);
        auto [tx, rx] = chan::bounded<CancelRequest>(32);
        a.kill_tx = std::move(tx);
        a.screen = r.screen;
        a.detail_id = r.detail;
        a.market_selected = 1;
        handle_dashboard_key(a, ch('k'));
        auto [req, err] = rx.try_recv();
        ASSERT_EQ(req.has_value(), r.expected.has_value()) << "screen " << r.screen;
        if (req) {
            EXPECT_EQ(req->asset_id, *r.expected);
        }
    }
}

TEST(DashboardKeys, DestroyOnlyOnArenaListWithAValidRow) {
    App a = dashboard_app();
    add_arena(a, 30, 100030);
    auto [tx, rx] = chan::bounded<std::uint64_t>(16);
    a.arena_tx = std::move(tx);
    a.screen = kArenaDetail;
    a.detail_id = 30;
    handle_dashboard_key(a, ch('x'));
    EXPECT_FALSE(rx.try_recv().first.has_value());
    a.screen = kArenaList;
    handle_dashboard_key(a, ch('X'));
    EXPECT_EQ(rx.try_recv().first, std::optional<std::uint64_t>(30));
}

TEST(DashboardKeys, ThemeAndLanguagePostStatusInTheNewLanguage) {
    DisplayReset reset;
    App a = dashboard_app();
    handle_dashboard_key(a, ch('t'));
    handle_dashboard_key(a, ch('l'));
    while (aggregate_once(*a.hub, std::chrono::milliseconds(0)) > 0) {
    }
    const auto lock = a.hub->read_lock();
    ASSERT_TRUE(a.hub->data().status.has_value());
    EXPECT_EQ(a.hub->data().status->text, "语言: 中文");
    EXPECT_EQ(theme_name(theme_index()), "Ayu Mirage");
}

TEST(DashboardKeys, UnboundKeysDoNothing) {
    App a = dashboard_app();
    a.screen = kMarket;
    for (const auto& k : {ch('j'), ch('k', term::keymod::alt), ch('q', term::keymod::alt)}) {
        EXPECT_FALSE(handle_dashboard_key(a, k));
    }
    EXPECT_EQ(a.screen, kMarket);
    EXPECT_FALSE(a.quit_requested);
    handle_dashboard_key(a, ch('Q'));
    EXPECT_TRUE(a.quit_requested);
}

}  // namespace
}  // namespace zx::tui
