/*
 * Tests the filter and sort rules of the dashboard lists, first as plain functions and then
 * through the keys. market_rows, arena_rows and participant_rows take the data and a ListQuery and
 * return the ids in display order, and the first half compares these with hand-worked lists. The
 * second half loads the same four assets into a hub and types keys, checking that the drawn rows,
 * the selection and the asset that "k" cancels all agree. Changes to the hub data are followed by
 * bump_generation, the counter that tells the view its rows are out of date.
 */
#include "client-tui/list_query.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client-tui/keys.hpp"
#include "client-tui/selection.hpp"
#include "tests/client-tui/fixtures.hpp"
#include "tests/client-tui/widgets/screen_helpers.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;
using term::KeyCode;
using Ids = std::vector<std::uint64_t>;

TEST(ListFilter, MatchesLatinWithoutCaseAndOtherTextAsIs) {
    struct Row {
        std::string_view text, needle;
        bool match;
    };
    // A needle must appear as one unbroken piece, spaces included: "LE I" is found inside "Apple
    // Inc", while the swapped characters of "台茅" are not found. An empty needle matches
    // everything, and one longer than the text matches nothing.
    for (const Row& r : {Row{"AAPL", "aap", true}, Row{"Apple Inc", "LE I", true},
                         Row{"贵州茅台", "茅台", true}, Row{"贵州茅台", "台茅", false},
                         Row{"ÄRZTE", "ä", false},  // only Latin letters of ASCII fold
                         Row{"MSFT", "", true}, Row{"MS", "MSFT", false}}) {
        EXPECT_EQ(text_matches(r.text, r.needle), r.match) << r.text << " / " << r.needle;
    }
}

// Four assets: 1 and 3 tie on everything numeric, 4 has no quote ("—" in every figure).
DashboardData four_assets() {
    DashboardData d;
    const auto add = [&](std::uint64_t id, std::string sym, std::string name, std::uint64_t bid,
                         std::uint64_t ask, std::uint64_t open, std::uint64_t volume) {
        BookRecord b;
        b.asset_id = id;
        b.best_bid = bid;
        b.best_ask = ask;
        b.volume = volume;
        // Amount and trades are derived from the volume, so all three columns rank alike: asset 2
        // has 900, 9000 and 450, assets 1 and 3 have 50, 500 and 25. One expected order can then
        // serve every figure.
        b.amount = volume * 10;
        b.trades_a = volume / 2;
        d.books[id] = b;
        d.asset_names[id] = std::move(sym);
        d.asset_titles[id] = std::move(name);
        // An opening price of 0 creates no info record, so asset 4 has no reference price to
        // measure a return against.
        if (open != 0) d.asset_info[id].risk.reference_price = open;
    };
    add(1, "BBB", "Beta Corp", 100, 110, 100, 50);
    add(2, "aaa", "Alpha 贵州", 200, 240, 100, 900);
    add(3, "CCC", "Gamma", 100, 110, 100, 50);
    add(4, "DDD", "Delta", 0, 0, 0, 0);
    return d;
}

TEST(ListSort, EveryAssetColumnBothWaysWithTiesInIdOrderAndDashesLast) {
    const DashboardData d = four_assets();
    struct Row {
        AssetSort sort;
        Ids up, down;
    };
    // Descending is not the ascending list read backwards. For the figures, 1 and 3 are tied and
    // keep id order both ways, and 4 stays last because it has no value: {1, 3, 2, 4} becomes {2,
    // 1, 3, 4}. Id and symbol have no ties or gaps, so those two do reverse completely.
    const Row rows[] = {
        {AssetSort::ById, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {AssetSort::Symbol, {2, 1, 3, 4}, {4, 3, 1, 2}},  // "aaa" sorts as "AAA"
        {AssetSort::Ret, {1, 3, 2, 4}, {2, 1, 3, 4}},
        {AssetSort::Spread, {1, 3, 2, 4}, {2, 1, 3, 4}},
        {AssetSort::Vol, {1, 3, 2, 4}, {2, 1, 3, 4}},
        {AssetSort::Amt, {1, 3, 2, 4}, {2, 1, 3, 4}},
        {AssetSort::Trades, {1, 3, 2, 4}, {2, 1, 3, 4}},
        {AssetSort::Mid, {1, 3, 2, 4}, {2, 1, 3, 4}},
    };
    for (const Row& r : rows) {
        ListQuery q;
        // The query holds a plain number because the asset, arena and participant lists each have
        // their own sort enum; it has meaning only together with the list it is applied to.
        q.sort = static_cast<std::uint8_t>(r.sort);
        EXPECT_EQ(market_rows(d, q).ids, r.up) << "sort " << int(q.sort);
        q.descending = true;
        EXPECT_EQ(market_rows(d, q).ids, r.down) << "sort " << int(q.sort) << " reversed";
    }
}

TEST(ListFilter, MarketRowsBySymbolOrNameUnderTheSort) {
    const DashboardData d = four_assets();
    ListQuery q;
    q.filter = "a";  // aaa, Beta Corp, Gamma, Delta: all four hold an "a"
    EXPECT_EQ(market_rows(d, q).ids, (Ids{1, 2, 3, 4}));
    // This text occurs only in asset 2's name, not in its symbol "aaa", so a match in either one
    // keeps the row.
    q.filter = "贵州";
    EXPECT_EQ(market_rows(d, q).ids, (Ids{2}));
    q.filter = "zzz";
    const RowOrder none = market_rows(d, q);
    EXPECT_TRUE(none.ids.empty());
    // The total counts the rows before filtering, so it stays 4 when none is left; the screen
    // needs it for "1 of 4".
    EXPECT_EQ(none.total, 4u);
    q.filter = "ta";
    q.sort = static_cast<std::uint8_t>(AssetSort::Vol);
    q.descending = true;
    EXPECT_EQ(market_rows(d, q).ids, (Ids{1, 4})) << "Beta and Delta, the dash last";
}

TEST(ListSort, ArenasByNameAndOwnPnlParticipantsByFigures) {
    DashboardData d;
    const auto arena = [&](std::uint64_t id, std::string name, std::int64_t my_cash) {
        ArenaRow a;
        a.arena_id = id;
        a.market_asset_id = 100'000 + id;
        a.name = std::move(name);
        d.arenas.push_back(a);
        ParticipantLabel me{"", 7, 1000, 0, false, true, 1};
        ParticipantLabel other{"", 8, 1000, 0, false, false, 2};
        // The other user, 8, is listed before the user's own 7. That differs from id order, so a
        // tie that keeps the listed order can be told from one that falls back to ids.
        d.arena_labels[id] = {other, me};
        ParticipantRow mine;
        mine.cash = my_cash;
        mine.initial_cash = 1000;
        mine.fill_count = 3;
        d.participants[{id, 7}] = mine;
        ParticipantRow theirs;
        // The other user gains 4000 in every arena, which cannot order them. The user's own
        // results are 500, -100 and 200 for arenas 10, 11 and 12, giving 10, 12, 11 from the top.
        theirs.cash = 5000;
        theirs.initial_cash = 1000;
        theirs.fill_count = 3;
        d.participants[{id, 8}] = theirs;
    };
    arena(10, "zeta", 1500);
    arena(11, "Alpha", 900);
    arena(12, "mid", 1200);
    ListQuery q;
    q.sort = static_cast<std::uint8_t>(ArenaSort::Name);
    EXPECT_EQ(arena_rows(d, q).ids, (Ids{11, 12, 10}));
    q.sort = static_cast<std::uint8_t>(ArenaSort::Pnl);
    q.descending = true;
    EXPECT_EQ(arena_rows(d, q).ids, (Ids{10, 12, 11})) << "by the user's own P&L only";
    q = {};
    q.filter = "AL";
    EXPECT_EQ(arena_rows(d, q).ids, (Ids{11}));

    ListQuery p;
    p.sort = static_cast<std::uint8_t>(ParticipantSort::Pnl);
    p.descending = true;
    EXPECT_EQ(participant_rows(d, 11, p).ids, (Ids{8, 7}));
    // Both have 3 fills and the order is still descending, so a tie is not turned around by the
    // direction.
    p.sort = static_cast<std::uint8_t>(ParticipantSort::Fills);
    EXPECT_EQ(participant_rows(d, 11, p).ids, (Ids{8, 7})) << "a tie keeps the listed order";
    p = {};
    // The name fields are empty, so the filter must be looking at the label as displayed and not
    // at the stored name.
    p.filter = "(me)";
    EXPECT_EQ(participant_rows(d, 11, p).ids, (Ids{7}));
}

// The dashboard keys against the filtered list: what is highlighted is what "k" cancels.
class FilterKeys : public ::testing::Test {
  protected:
    FilterKeys() {
        {
            const auto lock = app.hub->write_lock();
            app.hub->data() = four_assets();
        }
        // The data was replaced as a whole, so the counter has to move for the view to rebuild its
        // rows from it.
        app.hub->bump_generation();
        app.view.screen = Screen::Market;
        auto [tx, rx] = chan::bounded<CancelRequest>(8);
        app.kill_tx = std::move(tx);
        kills = std::move(rx);
    }
    // One key press for each byte, so it suits ASCII text only; a multi-byte character would
    // arrive in pieces.
    void type(std::string_view text) {
        for (const char c : text)
            handle_dashboard_key(app, ch(static_cast<unsigned char>(c)));
    }
    // Takes at most one request and uses it up; nullopt means that nothing was cancelled since the
    // last call.
    std::optional<std::uint64_t> killed() {
        auto [req, err] = kills->try_recv();
        return req ? std::optional(req->asset_id) : std::nullopt;
    }

    DisplayReset reset;
    App app = dashboard_app();
    std::optional<chan::Receiver<CancelRequest>> kills;
};

TEST_F(FilterKeys, TypingNarrowsTheListAndKillActsOnTheFilteredHighlightOnly) {
    app.view.market.choose(3);
    type("/gam");
    EXPECT_EQ(app.view.markets.query.filter, "gam") << "\"a\" and \"m\" are typed, not keys";
    EXPECT_EQ(app.view.market.id, 3u) << "Gamma is still listed: the selection stays";
    type("k");
    EXPECT_EQ(killed(), std::nullopt) << "\"k\" in the filter line is a letter";
    EXPECT_EQ(app.view.markets.query.filter, "gamk");
    handle_dashboard_key(app, key(KeyCode::Backspace));
    // Enter ends the typing but keeps the text. Only from here on is "k" a command again, and the
    // press below cancels asset 3.
    handle_dashboard_key(app, key(KeyCode::Enter));
    EXPECT_FALSE(app.view.markets.query.editing);
    EXPECT_EQ(app.view.markets.query.filter, "gam");
    EXPECT_EQ(app.view.screen, Screen::Market) << "Enter keeps the filter, opens nothing";

    const term::Buffer buf = draw(app, 100, 24);
    EXPECT_TRUE(has_text(buf, "/gam · 1 of 4")) << screen_text(buf);
    EXPECT_FALSE(has_text(buf, "BBB"));

    type("k");
    EXPECT_EQ(killed(), 3u);

    // Narrowed past the highlight, the selection moves to the first row left, never to an
    // asset the list does not show.
    type("/");
    // Esc also closes the line. If it were still open, the "/" of the next input would be taken as
    // a letter, and "/beta" would match no asset.
    handle_dashboard_key(app, key(KeyCode::Esc));
    EXPECT_TRUE(app.view.markets.query.filter.empty()) << "Esc clears the filter";
    type("/beta");
    EXPECT_EQ(app.view.market.id, 1u);
    handle_dashboard_key(app, key(KeyCode::Down));
    EXPECT_EQ(app.view.market.id, 1u) << "↓ stays within the one row";
    // The filter is now "betax", which fits nothing, so the selection has no row to move to.
    type("x");
    EXPECT_TRUE(app.view.markets.query.filter.ends_with("x"));
    handle_dashboard_key(app, key(KeyCode::Enter));
    type("k");
    EXPECT_EQ(killed(), std::nullopt) << "no row left: nothing highlighted, nothing cancelled";

    handle_dashboard_key(app, key(KeyCode::Esc));
    EXPECT_EQ(app.view.screen, Screen::Market) << "the first Esc clears the kept filter";
    EXPECT_FALSE(paste_into_filter(app, "gamma")) << "no filter line open: the paste goes nowhere";
    type("/");
    // Only the escape byte itself is dropped; the printable characters after it stay as ordinary
    // text. The paste ends at the line break, so it cannot act as Enter.
    EXPECT_TRUE(paste_into_filter(app, "GAM\x1b[201~ma\nignored"));
    EXPECT_EQ(app.view.markets.query.filter, "GAM[201~ma") << "its first line, no control bytes";
    // Two presses for two steps: the first gives up the open filter line, the second leaves the
    // screen.
    handle_dashboard_key(app, key(KeyCode::Esc));
    handle_dashboard_key(app, key(KeyCode::Esc));
    EXPECT_EQ(app.view.screen, Screen::Overview);
}

TEST_F(FilterKeys, SortCyclesTheShownColumnsAndTheHeaderSaysWhich) {
    app.view.market.choose(2);
    type("s");  // symbol
    type("s");  // RET
    EXPECT_EQ(app.view.markets.query.sort, static_cast<std::uint8_t>(AssetSort::Ret));
    type("S");
    term::Buffer buf = draw(app, 130, 24);
    EXPECT_TRUE(has_text(buf, "RET▼")) << screen_text(buf);
    // Descending by return puts asset 2 on top, so Up has nowhere to go and Down reaches 1, the
    // first of the tied pair.
    handle_dashboard_key(app, key(KeyCode::Up));
    EXPECT_EQ(app.view.market.id, 2u) << "the highest return is the first row";
    handle_dashboard_key(app, key(KeyCode::Down));
    EXPECT_EQ(app.view.market.id, 1u);
    // The cycle runs over the columns on screen and returns to the symbol without passing through
    // the default id order; that is what "o" is for.
    for (int i = 0; i < 5; ++i)  // SPREAD, VOL, AMT, TRADES, and around to the symbol
        type("s");
    EXPECT_EQ(app.view.markets.query.sort, static_cast<std::uint8_t>(AssetSort::Symbol))
        << "the full table has no MID column to sort by";
    type("o");
    EXPECT_FALSE(app.view.markets.query.active());
    buf = draw(app, 130, 24);
    EXPECT_FALSE(has_text(buf, "▲")) << "the default order marks no column";

    // The sorted rows follow the data once it changes, not before the next change counter.
    {
        const auto lock = app.hub->write_lock();
        // A quote of 1000 to 1001 gives asset 4 a spread of 1, against 10 for assets 1 and 3 at
        // about a tenth of the price, so it moves from last to first.
        app.hub->data().books[4].best_bid = 1000;
        app.hub->data().books[4].best_ask = 1001;
    }
    app.hub->bump_generation();
    // From the default order, three steps lead past symbol and return to spread, ascending.
    type("sss");
    const auto lock = app.hub->read_lock();
    // Rebuilds the rows for the new counter value, as no frame is drawn here. The read lock is
    // held because the call reads the hub's data directly.
    settle_selections(app.view, app.hub->data(), app.hub->generation());
    EXPECT_EQ(app.view.markets.rows.ids.front(), 4u) << "the cheapest spread comes first";
}

}  // namespace
}  // namespace zx::tui
