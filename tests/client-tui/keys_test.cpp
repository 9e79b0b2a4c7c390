/*
 * Presses synthetic keys on a fresh App through handle_dashboard_key and checks what follows in
 * the view state, the hub's shared data and the channels that carry cancel and destroy requests.
 * Fixtures put books and arenas into the hub, each test sets a screen, presses keys, and then
 * reads the view or polls the receiving end of a channel. Hub data is edited under a write lock
 * whose scope ends before the next key press. Status messages travel as hub events, so they show
 * up in the data only once aggregate_once has drained the queue. Time is passed in where a
 * deadline matters, so no test sleeps.
 */
#include "client-tui/keys.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "client-tui/data/aggregator.hpp"
#include "client-tui/ui/theme.hpp"
#include "tests/client-tui/fixtures.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;
using term::KeyCode;

TEST(DashboardKeys, TabAndBackTabFollowTheTransitionTables) {
    struct Row {
        // Screens appear here as their enum numbers. Rows 2 and 3 share their targets (4 and 1),
        // as do rows 4 and 5 (6 and 2), and no row leads to 3 or 5: those two are left by Tab but
        // never entered by it.
        std::uint32_t from, tab, back;
    };
    for (const Row r :
         {Row{1, 2, 6}, Row{2, 4, 1}, Row{3, 4, 1}, Row{4, 6, 2}, Row{5, 6, 2}, Row{6, 1, 4}}) {
        App a = dashboard_app();
        a.view.screen = static_cast<Screen>(r.from);
        // Both values are markers. Tab has to empty the history but leave detail_id alone, so each
        // needs something in it beforehand for the checks to mean anything.
        a.view.detail_id = 42;
        a.view.nav_stack.emplace_back(Screen::Market, 0);
        handle_dashboard_key(a, key(KeyCode::Tab));
        EXPECT_EQ(a.view.screen, static_cast<Screen>(r.tab)) << "tab from " << r.from;
        EXPECT_TRUE(a.view.nav_stack.empty());
        EXPECT_EQ(a.view.detail_id, 42u);

        // A second App, because the first has already moved on; back-tab must start from the same
        // screen as tab did.
        App b = dashboard_app();
        b.view.screen = static_cast<Screen>(r.from);
        handle_dashboard_key(b, key(KeyCode::BackTab));
        EXPECT_EQ(b.view.screen, static_cast<Screen>(r.back)) << "back-tab from " << r.from;
    }
}

TEST(DashboardKeys, DigitsSwitchScreensAndClearHistoryOnlyOnChange) {
    App a = dashboard_app();
    a.view.screen = Screen::ArenaDetail;
    a.view.nav_stack.emplace_back(Screen::ArenaList, 0);
    handle_dashboard_key(a, ch('3'));
    EXPECT_EQ(a.view.screen, Screen::ArenaList);
    EXPECT_TRUE(a.view.nav_stack.empty());

    // The planted entry shows whether the switch ran: a real screen change would empty the stack,
    // as it did above, so a size of 1 means the key was ignored.
    a.view.nav_stack.emplace_back(Screen::Overview, 0);
    handle_dashboard_key(a, ch('3'));  // already there: nothing
    EXPECT_EQ(a.view.nav_stack.size(), 1u);

    handle_dashboard_key(a, ch('4'));
    EXPECT_EQ(a.view.screen, Screen::EventLog);
}

TEST(DashboardKeys, EnterAndEscNavigateDetailViews) {
    App a = dashboard_app();
    // Added out of order on purpose. The list runs by id, so its rows are 3 and 7, and Down moves
    // from 3 to 7 and then stays there.
    add_book(a, 7);
    add_book(a, 3);
    add_book(a, 100005);  // arena asset: not in the market list
    a.view.screen = Screen::Market;
    // A stand-alone number to recognise later: Enter replaces it with 7, and Esc must bring back
    // 99 together with the screen. The second Esc finds no history left and falls back to Overview
    // with detail_id 0.
    a.view.detail_id = 99;
    handle_dashboard_key(a, key(KeyCode::Down));
    handle_dashboard_key(a, key(KeyCode::Down));  // only two rows
    EXPECT_EQ(a.view.market.id, 7u);
    handle_dashboard_key(a, key(KeyCode::Enter));
    EXPECT_EQ(a.view.screen, Screen::AssetDetail);
    EXPECT_EQ(a.view.detail_id, 7u);

    handle_dashboard_key(a, key(KeyCode::Esc));
    EXPECT_EQ(a.view.screen, Screen::Market);
    EXPECT_EQ(a.view.detail_id, 99u);
    handle_dashboard_key(a, key(KeyCode::Esc));
    EXPECT_EQ(a.view.screen, Screen::Overview);
    EXPECT_EQ(a.view.detail_id, 0u);
}

// The screens that list the user's orders ask for them when they open and on "r"; others
// stop the asking.
TEST(DashboardKeys, OrderListsAreAskedForByTheScreensThatShowThem) {
    App a = dashboard_app();
    add_book(a, 7);
    add_arena(a, 41, 100'041);
    // A reference to the hub's own watch, so it sees what the key handler asks for. Taking a
    // request uses it up, which lets every press be checked by itself: once the 7 from "r" is
    // taken, "+" leaves nothing to take.
    OrderWatch& watch = *a.hub->order_watch();
    a.view.screen = Screen::Market;
    handle_dashboard_key(a, ch('r'));
    EXPECT_FALSE(watch.take_request()) << "the market screen lists no orders";
    handle_dashboard_key(a, key(KeyCode::Enter));
    EXPECT_EQ(watch.take_request(), 7u);
    handle_dashboard_key(a, ch('r'));
    EXPECT_EQ(watch.take_request(), 7u);
    handle_dashboard_key(a, ch('+'));
    EXPECT_FALSE(watch.take_request()) << "other keys on the same screen ask nothing";
    handle_dashboard_key(a, key(KeyCode::Esc));
    // Leaving the detail view must also reset the shown asset to 0; otherwise the orders of a
    // closed screen would still count as wanted.
    EXPECT_EQ(watch.shown(), 0u);
    handle_dashboard_key(a, ch('3'));
    handle_dashboard_key(a, key(KeyCode::Enter));
    // The arena's own id is 41, but orders belong to a market, so the request carries the arena's
    // market asset instead.
    EXPECT_EQ(watch.take_request(), 100'041u) << "an arena lists its market's orders";
}

TEST(DashboardKeys, TabFromDetailForgetsHistory) {
    App a = dashboard_app();
    add_book(a, 1);
    a.view.screen = Screen::Market;
    handle_dashboard_key(a, key(KeyCode::Enter));
    ASSERT_EQ(a.view.screen, Screen::AssetDetail);
    // Enter has put the market screen in the history. If Tab kept that entry, the Esc below would
    // lead back to Market and not to Overview.
    handle_dashboard_key(a, key(KeyCode::Tab));
    EXPECT_EQ(a.view.screen, Screen::ArenaList);
    handle_dashboard_key(a, key(KeyCode::Esc));
    EXPECT_EQ(a.view.screen, Screen::Overview);
}

TEST(DashboardKeys, EnterOnArenaListOpensArenaAndResetsParticipant) {
    App a = dashboard_app();
    add_arena(a, 11, 100011);
    add_arena(a, 12, 100012);
    a.view.screen = Screen::ArenaList;
    // Stands for a participant picked in an arena viewed before. Kept across Enter, the id would
    // point into a different arena's list.
    a.view.participant.choose(4);
    handle_dashboard_key(a, key(KeyCode::Down));
    handle_dashboard_key(a, key(KeyCode::Enter));
    EXPECT_EQ(a.view.screen, Screen::ArenaDetail);
    EXPECT_EQ(a.view.detail_id, 12u);
    EXPECT_EQ(a.view.participant.id, std::nullopt) << "a new arena starts at its first row";
}

TEST(DashboardKeys, HelpTogglesAndEscClosesItInPlace) {
    App a = dashboard_app();
    a.view.screen = Screen::Market;
    handle_dashboard_key(a, ch('?'));
    EXPECT_TRUE(a.view.show_help);
    handle_dashboard_key(a, ch('?'));
    EXPECT_FALSE(a.view.show_help);
    handle_dashboard_key(a, ch('h'));
    // Esc closes the help first and does not count as going back. With an empty history it would
    // otherwise leave Market for Overview.
    handle_dashboard_key(a, key(KeyCode::Esc));
    EXPECT_FALSE(a.view.show_help);
    EXPECT_EQ(a.view.screen, Screen::Market);
}

TEST(DashboardKeys, ZoomStaysWithinLevelsAndNeedsAHistory) {
    App a = dashboard_app();
    a.view.screen = Screen::AssetDetail;
    a.view.detail_id = 5;
    // The zoom is stored per chart: the asset together with the arena it is viewed in, 0 being the
    // asset's own screen. That is why {5, 9} below still has the default after all the presses on
    // {5, 0}.
    const ChartKey k5{5, 0};
    handle_dashboard_key(a, ch('-'));  // no history yet: nothing to zoom
    EXPECT_EQ(a.view.chart_zoom.level(k5), kDefaultZoom);

    {
        const auto lock = a.hub->write_lock();
        // A single recorded price is enough to make the chart zoomable; the same "-" press did
        // nothing before it.
        a.hub->data().price_history.record(5, 1.0, std::chrono::steady_clock::now());
    }
    // Eight presses reach the top from any starting level of 0 or more, so the check for 7 tests
    // the upper limit whatever the default is. From there "-" gives 6, "a" jumps to 0, and a
    // further "-" stays at 0.
    for (int i = 0; i < 8; ++i)
        handle_dashboard_key(a, ch('+'));
    EXPECT_EQ(a.view.chart_zoom.level(k5), 7);
    handle_dashboard_key(a, ch('-'));
    EXPECT_EQ(a.view.chart_zoom.level(k5), 6);
    handle_dashboard_key(a, ch('a'));
    EXPECT_EQ(a.view.chart_zoom.level(k5), 0);
    handle_dashboard_key(a, ch('-'));
    EXPECT_EQ(a.view.chart_zoom.level(k5), 0);
    EXPECT_EQ(a.view.chart_zoom.level({5, 9}), kDefaultZoom);  // the arena's chart of it

    a.view.screen = Screen::Market;  // zoom keys do nothing off the chart screens
    handle_dashboard_key(a, ch('='));
    EXPECT_EQ(a.view.chart_zoom.level(k5), 0);
}

TEST(DashboardKeys, KillSwitchTargetsPerScreen) {
    // One screen with its open item, and the asset "k" should cancel there; nullopt means that
    // nothing may be sent.
    struct Row {
        Screen screen;
        std::uint64_t detail;
        std::optional<std::uint64_t> expected;
    };
    // Asset 9 has no book in the hub, so the asset screen sends the id it has open without looking
    // it up. An arena is looked up: 30 becomes its market asset 100030, and 31, which does not
    // exist, sends nothing.
    const Row rows[] = {
        {Screen::Market, 0, 4},       // the selected asset
        {Screen::AssetDetail, 9, 9},  // the open asset
        {Screen::ArenaDetail, 30, 100030},
        {Screen::ArenaDetail, 31, std::nullopt},  // arena gone
        {Screen::Overview, 0, std::nullopt},
        {Screen::ArenaList, 0, std::nullopt},
        {Screen::EventLog, 0, std::nullopt},
    };
    for (const Row& r : rows) {
        App a = dashboard_app();
        add_book(a, 2);
        add_book(a, 4);
        add_arena(a, 30, 100030);
        auto [tx, rx] = chan::bounded<CancelRequest>(32);
        a.kill_tx = std::move(tx);
        a.view.screen = r.screen;
        a.view.detail_id = r.detail;
        // Selected for every row, even where the market list is not on screen. Overview, the arena
        // list and the log must send nothing although a valid selection is there to be used by
        // mistake.
        a.view.market.choose(4);
        handle_dashboard_key(a, ch('k'));
        auto [req, err] = rx.try_recv();
        // ASSERT and not EXPECT: it leaves the test on a mismatch, so the dereference of
        // r.expected below is reached only when it holds a value.
        ASSERT_EQ(req.has_value(), r.expected.has_value())
            << "screen " << static_cast<int>(r.screen);
        if (req) {
            EXPECT_EQ(req->asset_id, *r.expected);
        }
    }
}

// The first "x" asks; only a second "x" within three seconds sends the destroy request.
TEST(DashboardKeys, DestroyAsksFirstOnTheArenaList) {
    using namespace std::chrono_literals;
    // A fixed starting point; the presses add their offsets to it, which makes the edge of the
    // window exact to the millisecond.
    const auto t0 = std::chrono::steady_clock::time_point{} + 100s;
    struct Press {
        term::KeyEvent key;
        std::chrono::milliseconds at;
    };
    // The window excludes its end: 2900 ms after the first press still sends, 3000 ms does not. A
    // late press is not lost but counts as a new first press, so its prompt is left open. Any
    // other key withdraws the question too, so "x", Down, "x" ends with a fresh prompt and nothing
    // sent. Esc is used up by the prompt, and the arena list stays on screen.
    const struct {
        const char* name;
        Screen screen;
        std::vector<Press> presses;
        bool sent;
        bool prompt_left;
    } rows[] = {
        {"twice in time", Screen::ArenaList, {{ch('x'), 0ms}, {ch('X'), 2900ms}}, true, false},
        {"once", Screen::ArenaList, {{ch('x'), 0ms}}, false, true},
        {"too late", Screen::ArenaList, {{ch('x'), 0ms}, {ch('x'), 3000ms}}, false, true},
        {"another key between",
         Screen::ArenaList,
         {{ch('x'), 0ms}, {key(KeyCode::Down), 10ms}, {ch('x'), 20ms}},
         false,
         true},
        {"Esc answers no",
         Screen::ArenaList,
         {{ch('x'), 0ms}, {key(KeyCode::Esc), 10ms}},
         false,
         false},
        {"not on the arena screen",
         Screen::ArenaDetail,
         {{ch('x'), 0ms}, {ch('x'), 10ms}},
         false,
         false},
    };
    for (const auto& r : rows) {
        App a = dashboard_app();
        add_arena(a, 30, 100030);
        {
            auto lock = a.hub->write_lock();
            // Without ownership "x" opens no prompt at all, and every row that expects one would
            // fail.
            a.hub->data().arenas.back().is_owner = true;
        }
        auto [tx, rx] = chan::bounded<std::uint64_t>(16);
        a.arena_tx = std::move(tx);
        a.view.screen = r.screen;
        a.view.detail_id = 30;
        for (const Press& p : r.presses)
            handle_dashboard_key(a, p.key, t0 + p.at);
        // The receiver is polled once after all presses, so a request sent by any of them would be
        // found here.
        EXPECT_EQ(rx.try_recv().first.has_value(), r.sent) << r.name;
        EXPECT_EQ(a.view.destroy_prompt.has_value(), r.prompt_left) << r.name;
        EXPECT_EQ(a.view.screen, r.screen) << r.name;
    }
}

TEST(DashboardKeys, DestroyPromptNamesTheArenaOnScreen) {
    DisplayReset reset;
    App a = dashboard_app();
    add_arena(a, 30, 100030);
    {
        auto lock = a.hub->write_lock();
        a.hub->data().arenas[0].name = "Friday duel";
        a.hub->data().arenas[0].is_owner = true;
    }
    a.view.screen = Screen::ArenaList;
    const auto now = std::chrono::steady_clock::now();
    handle_dashboard_key(a, ch('x'), now);
    term::Buffer buf(term::Rect{0, 0, 120, 20});
    // Drawn at the very time of the press, so the window is certainly still open.
    draw_frame(buf, a, now);
    EXPECT_NE(buf.row_text(0).find("Press x again to destroy arena 30 (Friday duel)"),
              std::string::npos)
        << buf.row_text(0);
    // Once the three seconds are over the prompt is gone from the screen.
    buf = term::Buffer(term::Rect{0, 0, 120, 20});
    // No key comes in between: drawing itself compares the time and hides the prompt at exactly
    // the end of the window, in line with the 3000 ms case above. The buffer is new, so text from
    // the first frame cannot linger in it.
    draw_frame(buf, a, now + kDestroyConfirmWindow);
    EXPECT_EQ(buf.row_text(0).find("Press x"), std::string::npos);
}

TEST(DashboardKeys, ThemeAndLanguagePostStatusInTheNewLanguage) {
    DisplayReset reset;
    App a = dashboard_app();
    handle_dashboard_key(a, ch('t'));
    handle_dashboard_key(a, ch('l'));
    // Each key posts its message as an event. A zero timeout makes a call return at once when the
    // queue is empty, so the loop ends when both are applied. The later one, from the language
    // key, is what remains as status.
    while (aggregate_once(*a.hub, std::chrono::milliseconds(0)) > 0) {
    }
    const auto lock = a.hub->read_lock();
    ASSERT_TRUE(a.hub->data().status.has_value());
    EXPECT_EQ(a.hub->data().status->text, "语言: 中文");
    EXPECT_EQ(theme_name(theme_index()), "Ayu Mirage");
}

TEST(DashboardKeys, UnboundKeysDoNothing) {
    App a = dashboard_app();
    a.view.screen = Screen::Market;
    // Alt makes a different key of a letter: Alt-k and Alt-q are not the cancel and quit keys.
    // Plain "Q" at the end shows that quitting ignores case.
    for (const auto& k : {ch('j'), ch('k', term::keymod::alt), ch('q', term::keymod::alt)}) {
        EXPECT_FALSE(handle_dashboard_key(a, k));
    }
    EXPECT_EQ(a.view.screen, Screen::Market);
    EXPECT_FALSE(a.quit_requested);
    handle_dashboard_key(a, ch('Q'));
    EXPECT_TRUE(a.quit_requested);
}

// Keys that came behind a paste's end are likely pasted text: the ones that cannot be taken
// back are refused, and the status says why; the rest work as typed.
TEST(DashboardKeys, KeysThatCameWithAPasteNeverKillDestroyOrQuit) {
    const auto with_paste = [](term::KeyEvent k) {
        // The flag is the only difference from a typed key, so a refusal below can have no other
        // cause.
        k.with_paste = true;
        return k;
    };
    DisplayReset reset;
    App a = dashboard_app();
    add_book(a, 4);
    add_arena(a, 30, 100030);
    auto [tx, rx] = chan::bounded<CancelRequest>(32);
    a.kill_tx = std::move(tx);
    a.view.screen = Screen::Market;
    a.view.market.choose(4);
    // The channel is connected and asset 4 is selected, so this press would cancel if it were
    // typed; the last lines of the test prove that with the same setup. A refused key returns
    // false, as an unbound one does.
    EXPECT_FALSE(handle_dashboard_key(a, with_paste(ch('k'))));
    EXPECT_FALSE(rx.try_recv().first.has_value());
    EXPECT_FALSE(handle_dashboard_key(a, with_paste(ch('q'))));
    EXPECT_FALSE(a.quit_requested);
    a.view.screen = Screen::ArenaList;
    handle_dashboard_key(a, with_paste(ch('x')));
    EXPECT_FALSE(a.view.destroy_prompt.has_value());
    // Three refusals are waiting by now. Draining them in order leaves the last, the one about
    // "x", as the status.
    while (aggregate_once(*a.hub, std::chrono::milliseconds(0)) > 0) {
    }
    {
        const auto lock = a.hub->read_lock();
        ASSERT_TRUE(a.hub->data().status.has_value());
        EXPECT_EQ(a.hub->data().status->text,
                  "Ignored \"x\": it came with pasted text, press it again");
    }
    // Moving about is harmless, so it works; and the same key typed again acts.
    a.view.screen = Screen::Market;
    handle_dashboard_key(a, with_paste(ch('2')));
    EXPECT_EQ(a.view.screen, Screen::Market);
    handle_dashboard_key(a, with_paste(ch('1')));
    EXPECT_EQ(a.view.screen, Screen::Overview);
    a.view.screen = Screen::Market;
    handle_dashboard_key(a, ch('k'));
    EXPECT_TRUE(rx.try_recv().first.has_value());
}

// What "k" sends on this screen now, if anything.
std::optional<std::uint64_t> kill_sends(App& a) {
    // Each call uses a new channel, so a request from an earlier press cannot be mistaken for this
    // one. The sender is reset before returning because rx ends with this function, and the App
    // should not keep a sender whose receiver is gone.
    auto [tx, rx] = chan::bounded<CancelRequest>(32);
    a.kill_tx = std::move(tx);
    handle_dashboard_key(a, ch('k'));
    a.kill_tx.reset();
    auto req = rx.try_recv().first;
    return req ? std::optional(req->asset_id) : std::nullopt;
}

// A selection is an item, not a row: rows that come or go around it never move what "k" acts
// on, and a selected item that goes leaves nothing to act on until the user moves again.
TEST(DashboardKeys, TheSelectionStaysOnItsAssetAsRowsComeAndGo) {
    struct Row {
        const char* what;
        void (*change)(App&);
        std::optional<std::uint64_t> k_target;
        std::optional<std::uint64_t> after_down;  // where ↓ leads next
    };
    // Every row starts from 3, 5, 7 with 5 selected. Adding 6 makes it the next row down, so Down
    // gives 6 and not 7. Turning 3 into an arena's market takes it off the list, but 5 keeps the
    // selection. Erasing 5 leaves 3 and 7 with nothing selected, so "k" sends nothing and Down
    // starts again at the first row, 3.
    const Row rows[] = {
        {"nothing", [](App&) {}, 5, 7},
        {"a row above", [](App& a) { add_book(a, 1); }, 5, 7},
        {"a row below", [](App& a) { add_book(a, 6); }, 5, 6},
        {"the row above becomes an arena's market", [](App& a) { add_arena(a, 60, 3); }, 5, 7},
        {"the selected asset goes",
         [](App& a) {
             auto lock = a.hub->write_lock();
             a.hub->data().books.erase(5);
         },
         std::nullopt, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        App a = dashboard_app();
        for (std::uint64_t id : {3, 5, 7})
            add_book(a, id);
        a.view.screen = Screen::Market;
        handle_dashboard_key(a, key(KeyCode::Down));  // from the first row, 3, to 5
        r.change(a);
        // Checked before Down, since Down picks a new row and would hide a lost selection.
        EXPECT_EQ(kill_sends(a), r.k_target);
        handle_dashboard_key(a, key(KeyCode::Down));
        EXPECT_EQ(a.view.market.id, r.after_down);
    }
}

// On the asset screen ↑/↓ open the neighbouring asset, so what "k" cancels is always the
// asset on screen, and the market screen shows it selected after Esc.
TEST(DashboardKeys, ArrowsOnTheAssetScreenOpenTheNeighbouringAsset) {
    App a = dashboard_app();
    for (std::uint64_t id : {3, 5, 7})
        add_book(a, id);
    add_book(a, 100'009);  // an arena's market is not among them
    a.view.screen = Screen::Market;
    handle_dashboard_key(a, key(KeyCode::Down));
    handle_dashboard_key(a, key(KeyCode::Enter));
    ASSERT_EQ(a.view.detail_id, 5u);
    // The repeated 7 and 3 are the ends of the list: the arrows stop there and do not wrap around
    // or step on to the arena's market.
    const std::pair<KeyCode, std::uint64_t> steps[] = {{KeyCode::Down, 7}, {KeyCode::Down, 7},
                                                       {KeyCode::Up, 5},   {KeyCode::Up, 3},
                                                       {KeyCode::Up, 3},   {KeyCode::Down, 5}};
    for (const auto& [k, shown] : steps) {
        handle_dashboard_key(a, key(k));
        EXPECT_EQ(a.view.detail_id, shown);
        EXPECT_EQ(kill_sends(a), shown);
    }
    // One Esc is enough after six arrow presses, so moving to a neighbour replaces the open asset
    // without adding to the history.
    handle_dashboard_key(a, key(KeyCode::Esc));
    EXPECT_EQ(a.view.screen, Screen::Market);
    EXPECT_EQ(kill_sends(a), 5u) << "the market screen's selection followed";
}

TEST(DashboardKeys, ArenaAndParticipantSelectionsStayOnTheirItems) {
    App a = dashboard_app();
    add_arena(a, 11, 100'011);
    add_arena(a, 12, 100'012);
    a.view.screen = Screen::ArenaList;
    handle_dashboard_key(a, key(KeyCode::Down));
    {
        auto lock = a.hub->write_lock();
        auto& arenas = a.hub->data().arenas;
        ArenaRow earlier;
        earlier.arena_id = 10;
        earlier.market_asset_id = 100'010;
        // Pushes arena 12 from the second row to the third. A selection kept as a row number would
        // now mean arena 11.
        arenas.insert(arenas.begin(), earlier);
    }
    EXPECT_EQ(a.view.arena.id, 12u);
    handle_dashboard_key(a, key(KeyCode::Enter));
    EXPECT_EQ(a.view.detail_id, 12u) << "Enter opens the highlighted arena";
    {
        auto lock = a.hub->write_lock();
        ParticipantLabel t1, t2;
        t1.name = "Trader 1";
        t1.user_id = 1001;
        t2.name = "Trader 2";
        t2.user_id = 1002;
        a.hub->data().arena_labels[12] = {t1, t2};
    }
    handle_dashboard_key(a, key(KeyCode::Down));
    EXPECT_EQ(a.view.participant.id, 1002u);
    {
        auto lock = a.hub->write_lock();
        auto& labels = a.hub->data().arena_labels[12];
        ParticipantLabel generator;
        generator.name = "Generator";
        generator.user_id = 9;
        // The list is now 9, 1001, 1002 with 1002 selected, so Up gives 1001. Counting from the
        // old second row would have landed on 9.
        labels.insert(labels.begin(), generator);
    }
    handle_dashboard_key(a, key(KeyCode::Up));
    EXPECT_EQ(a.view.participant.id, 1001u) << "moved from where it was, not from its old row";
}

// "x" offers the destroy only to the arena's owner; anyone else is told why.
TEST(DashboardKeys, OnlyTheOwnerIsOfferedTheDestroy) {
    App a = dashboard_app();
    add_arena(a, 11, 100'011);
    auto [tx, rx] = chan::bounded<std::uint64_t>(16);
    a.arena_tx = std::move(tx);
    a.view.screen = Screen::ArenaList;
    // Pressed twice, so that a prompt opened by the first press would be answered by the second
    // and leave a request in the channel.
    handle_dashboard_key(a, ch('x'));
    handle_dashboard_key(a, ch('x'));
    EXPECT_FALSE(a.view.destroy_prompt);
    EXPECT_EQ(rx.size(), 0u);
    // Read straight from the hub's queue without aggregating, so this is the first message posted,
    // the answer to the first "x".
    auto [e, err] = a.hub->receiver().try_recv();
    ASSERT_TRUE(e);
    const auto* st = std::get_if<ev::Status>(&*e);
    ASSERT_TRUE(st);
    EXPECT_EQ(st->text, "Arena 11 (#100011) can only be destroyed by its owner");
}

}  // namespace
}  // namespace zx::tui
