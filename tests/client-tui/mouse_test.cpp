#include <gtest/gtest.h>

#include <chrono>
#include <string_view>
#include <vector>

#include "client-tui/keys.hpp"
#include "term/input_decoder.hpp"
#include "tests/client-tui/fixtures.hpp"
#include "tests/client-tui/widgets/screen_helpers.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;
using Clock = std::chrono::steady_clock;

// The terminal's bytes through the real decoder to the dashboard, a frame drawn before each so
// the clicks land where the screen shows things.
class Mouse : public ::testing::Test {
  protected:
    Mouse() {
        for (std::uint64_t id : {1, 2, 3, 4})
            add_book(app, id, 100, 110);
        add_arena(app, 9, 100'009);
        app.hub->bump_generation();
        app.view.screen = Screen::Market;
        auto [ktx, krx] = chan::bounded<CancelRequest>(8);
        auto [atx, arx] = chan::bounded<std::uint64_t>(8);
        app.kill_tx = std::move(ktx);
        app.arena_tx = std::move(atx);
        kills.emplace(std::move(krx));
        destroys.emplace(std::move(arx));
    }
    void send(std::string_view bytes, Clock::duration after = std::chrono::seconds(1)) {
        now += after;
        draw(app, 100, 24);
        term::InputDecoder d;
        d.feed(bytes);
        d.flush();
        while (auto e = d.next()) {
            if (const auto* m = std::get_if<term::MouseEvent>(&*e)) handle_mouse(app, *m, now);
        }
    }
    bool nothing_sent() { return !kills->try_recv().first && !destroys->try_recv().first; }

    DisplayReset reset;
    App app = dashboard_app();
    Clock::time_point now = Clock::now();
    std::optional<chan::Receiver<CancelRequest>> kills;
    std::optional<chan::Receiver<std::uint64_t>> destroys;
};

// Market screen at 100x24: the tab row, the list's border and header, then asset 1 on row 3.
TEST_F(Mouse, ClicksSelectRowsDoubleClicksOpenAndTheWheelMoves) {
    send("\x1b[<0;10;6M\x1b[<0;10;6m");  // row 5: asset 3, pressed and released
    EXPECT_EQ(app.view.market.id, 3u);
    send("\x1b[<0;10;40M");  // beyond the screen: nothing there
    send("\x1b[<0;60;20M");  // on the fill tape: not a list the arrows move
    EXPECT_EQ(app.view.market.id, 3u);
    send("\x1b[<65;10;10M");  // the wheel, anywhere
    EXPECT_EQ(app.view.market.id, 4u);
    send("\x1b[<64;10;10M\x1b[<64;10;10M");
    EXPECT_EQ(app.view.market.id, 2u);

    send("\x1b[<0;10;5M");
    send("\x1b[<0;10;5M", std::chrono::seconds(1));  // too slow for a double click
    EXPECT_EQ(app.view.screen, Screen::Market);
    send("\x1b[<0;10;5M", std::chrono::milliseconds(200));
    EXPECT_EQ(app.view.screen, Screen::AssetDetail);
    EXPECT_EQ(app.view.detail_id, 2u);
    EXPECT_TRUE(nothing_sent());
}

TEST_F(Mouse, TabsSwitchScreensAndNoMouseActionKillsOrDestroys) {
    // " 1:OVERVIEW " " 2:MARKET " " 3:ARENA " " 4:LOG " with a space between.
    struct Row {
        std::string_view bytes;
        Screen expected;
    };
    for (const Row& r :
         {Row{"\x1b[<0;37;1M", Screen::EventLog}, Row{"\x1b[<0;2;1M", Screen::Overview},
          Row{"\x1b[<0;13;1M", Screen::Overview},  // the space between two tabs
          Row{"\x1b[<0;27;1M", Screen::ArenaList}}) {
        send(r.bytes);
        EXPECT_EQ(app.view.screen, r.expected) << r.bytes.substr(1);
    }
    // The arena list: every button, with every modifier, pressed twice on the selected row.
    for (std::uint16_t button : {0, 1, 2, 64, 65, 4, 8, 16, 32, 35}) {
        const std::string click = fmt::format("\x1b[<{};5;4M", button);
        send(click);
        send(click, std::chrono::milliseconds(100));
        send(fmt::format("\x1b[<{};5;4m", button), std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(nothing_sent());
    EXPECT_FALSE(app.view.destroy_prompt);
    app.view.screen = Screen::Market;
    app.view.market.choose(1);
    for (std::uint16_t button : {0, 1, 2, 64, 65}) {
        send(fmt::format("\x1b[<{};5;4M", button));
        send(fmt::format("\x1b[<{};5;4M", button), std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(nothing_sent());
}

}  // namespace
}  // namespace zx::tui
