/*
 * Checks how the arena list turns shared dashboard state into a text screen, in a full and a
 * compact layout. Each drawing test fills the state, renders it into an in-memory buffer through
 * the fixture's draw, then reads cells back by column and body row. Drawing also records the
 * column layout that those reads depend on, so a cell can be looked up only after a draw. Phase
 * labels and quote arithmetic are also checked directly, without a screen.
 */
#include "client-tui/ui/widgets/arena_list.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "client-tui/ui/theme.hpp"
#include "term/text.hpp"
#include "tests/client-tui/fixtures.hpp"
#include "tests/client-tui/widgets/screen_helpers.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;

// Wide enough for every column of the full table at its usual width.
constexpr std::uint16_t kFullPanel = 95;
// Two border cells, four column widths and the three gaps between them: 32 in all, the length of
// the header line that CompactRows compares.
constexpr std::uint16_t kCompactPanel = 2 + 5 + 9 + 8 + 5 + 3;

// Positions in the column layout recorded by draw, so the order must follow the full table from
// left to right. The enum is unscoped so that a name passes as an index without a cast.
enum Col : std::size_t { Id, Sym, Name, Sess, Trd, Bid, Ask, Spread, Pnl, Invite, Role };
// The same for the compact table, which has its own order: CTrd is 3 here, while Trd is 4 above.
enum CCol : std::size_t { CSym, CSess, CMid, CTrd };

// The market id is derived from the arena id, so arena 7 trades market 100007, the key its names
// and quotes must be stored under. The invite code is filled in for members too, which lets a test
// see that the list withholds it from them. The name stays unset unless the test gives one.
ArenaRow arena(std::uint64_t id, std::string phase, bool owner, std::uint64_t traders = 2) {
    ArenaRow a;
    a.arena_id = id;
    a.market_asset_id = 100000 + id;
    a.phase_text = std::move(phase);
    a.invite_code = "INV" + std::to_string(id);
    a.is_owner = owner;
    a.num_traders = traders;
    return a;
}

class ArenaList : public ::testing::Test {
  protected:
    void add(ArenaRow a) {
        auto lock = state.write_lock();
        state.data().arenas.push_back(std::move(a));
    }
    // `n` traders with figures, and the arena's generator, which is no trader.
    void add_participants(std::uint64_t arena_id, std::size_t n) {
        auto lock = state.write_lock();
        auto& labels = state.data().arena_labels[arena_id];
        // The generator gets both a label and a participant record, so three traders leave four
        // records and the count must still read 3. Keep n below 99, or a trader would share the
        // generator's user id.
        labels.push_back(ParticipantLabel{.name = "Generator", .user_id = 99, .generator = true});
        state.data().participants[{arena_id, 99}].user_id = 99;
        for (std::uint64_t u = 1; u <= n; ++u) {
            labels.push_back(ParticipantLabel{.name = "Trader", .user_id = u});
            state.data().participants[{arena_id, u}].user_id = u;
        }
    }
    term::Buffer draw(bool compact, PanelFocus focus = {}, std::uint16_t w = 0,
                      std::uint16_t h = 7) {
        // A width of 0 stands for the usual width of the chosen layout.
        if (w == 0) w = compact ? kCompactPanel : kFullPanel;
        term::Buffer buf(term::Rect{0, 0, w, h});
        ArenaListModel m;
        {
            // The read lock covers only the building of the model; drawing works from the model
            // after the lock is released.
            const auto lock = state.read_lock();
            m = arena_list_model(state.data(), focus, compact, body_rows(buf.area()),
                                 std::chrono::steady_clock::now());
        }
        draw_arena_list(buf, buf.area(), m);
        // Computed from the same model and the same area inside the border as the drawing. Columns
        // can widen with their content, so a buffer must be read with the layout of its own draw,
        // before the next one replaces it.
        cols = column_layout(arena_table(m), buf.area().inner(1));
        return buf;
    }
    // A cell of body row `row` (0 for the first), without its padding.
    std::string cell(const term::Buffer& buf, std::size_t c, std::uint16_t row = 0) {
        // Screen row 0 is the top border with the title and row 1 the column headings, so body row
        // 0 is at y = 2.
        return cell_of(buf, cols, c, static_cast<std::uint16_t>(2 + row));
    }
    term::Color fg(const term::Buffer& buf, std::size_t c, std::uint16_t row = 0) {
        return cell_fg(buf, cols, c, static_cast<std::uint16_t>(2 + row));
    }

    std::vector<ColumnAt> cols;
    DisplayReset reset;
    DashboardState state;
};

TEST_F(ArenaList, WithoutArenasSaysSo) {
    const auto buf = draw(false);
    const auto at = find_text(buf, "  No arenas");
    // An assertion that ends the test here, because the position is dereferenced next.
    ASSERT_TRUE(at) << screen_text(buf);
    EXPECT_EQ(at->y, 2);
    EXPECT_EQ(buf.at(3, 2).fg, palette().muted);
    EXPECT_TRUE(has_text(buf, " [2] ARENAS "));
}

TEST_F(ArenaList, PhaseTextsMatchExactly) {
    const Palette p = palette();
    // The match is on case and on every character: a lower-case first letter, a trailing space or
    // an empty text all fall back to a muted question mark.
    const struct {
        const char* text;
        const char* label;
        term::Color color;
    } rows[] = {
        {"Trade", "TRADE", p.green},
        {"Auction", "AUCTION", term::Color::named(term::Named::Magenta)},
        {"BookOnly", "BOOKONLY", p.warn},
        {"Suspended", "SUSPENDED", p.red},
        {"trade", "?", p.muted},
        {"Trade ", "?", p.muted},
        {"", "?", p.muted},
    };
    for (const auto& r : rows) {
        const PhaseCell c = phase_cell(r.text);
        EXPECT_EQ(c.text, r.label) << r.text;
        EXPECT_EQ(c.color, r.color) << r.text;
    }
}

TEST_F(ArenaList, FullRowsOfAnOwnedAndAMemberArena) {
    ArenaRow owned = arena(7, "Trade", true);
    owned.name = "Duel";
    add(owned);
    add(arena(8, "trade", false));
    put_names(state, 100007, "Duel");
    // Prices are in ten-thousandths: 100000 shows as 10.00, 100100 as 10.01, and their difference
    // of 100 as 0.01.
    put_quote(state, 100007, 100000, 100100);
    const Palette p = palette();
    PanelFocus focus;
    // Focus goes by arena id, not by row number; arena 8 was added second, so its row is y = 3.
    focus.arena_id = 8;
    const auto buf = draw(false, focus);

    EXPECT_EQ(cell(buf, Id), "7");
    EXPECT_EQ(cell(buf, Sym), "Duel");
    EXPECT_EQ(cell(buf, Name), "Duel");
    EXPECT_EQ(cell(buf, Sess), "TRADE");
    EXPECT_EQ(fg(buf, Sess), p.green);
    EXPECT_EQ(cell(buf, Bid), "10.00");
    EXPECT_EQ(fg(buf, Bid), p.gain());
    EXPECT_EQ(cell(buf, Ask), "10.01");
    EXPECT_EQ(fg(buf, Ask), p.loss());
    EXPECT_EQ(cell(buf, Spread), "0.01");
    EXPECT_EQ(fg(buf, Spread), p.warn);  // 10 bps
    EXPECT_EQ(cell(buf, Invite), "INV7");
    EXPECT_EQ(fg(buf, Invite), p.warn);
    EXPECT_EQ(cell(buf, Role), "OWNER");
    EXPECT_EQ(fg(buf, Role), p.info);

    // No market record, no name, an unknown phase, someone else's arena.
    EXPECT_EQ(cell(buf, Sym, 1), "#100008");   // whole: its column widens
    EXPECT_EQ(cell(buf, Name, 1), "#100008");  // known by its market's symbol
    EXPECT_EQ(cell(buf, Sess, 1), "?");
    EXPECT_EQ(fg(buf, Sess, 1), p.muted);
    EXPECT_EQ(cell(buf, Bid, 1), "—");
    EXPECT_EQ(cell(buf, Ask, 1), "—");
    EXPECT_EQ(cell(buf, Spread, 1), "—");
    EXPECT_EQ(cell(buf, Invite, 1), "—");
    EXPECT_EQ(fg(buf, Invite, 1), p.muted);
    EXPECT_EQ(cell(buf, Role, 1), "MEMBER");
    EXPECT_EQ(fg(buf, Role, 1), p.muted);

    // The focused arena's row is the highlighted one.
    EXPECT_EQ(buf.at(2, 3).bg, p.selection);
    EXPECT_EQ(buf.at(2, 2).bg, p.bg);
}

TEST_F(ArenaList, ParticipantCountAgainstTraders) {
    add(arena(1, "Trade", true, 3));
    // Zero of zero is a warning even though the two numbers agree; green needs at least one trader
    // as well as a full count.
    add(arena(2, "Trade", true, 0));
    add(arena(3, "Trade", true, 3));
    add_participants(1, 3);
    add_participants(3, 2);
    add_participants(4, 5);  // another arena's participants are not counted
    const Palette p = palette();
    const auto buf = draw(false);
    EXPECT_EQ(cell(buf, Trd, 0), "3 / 3");
    EXPECT_EQ(fg(buf, Trd, 0), p.green);
    EXPECT_EQ(cell(buf, Trd, 1), "0 / 0");
    EXPECT_EQ(fg(buf, Trd, 1), p.warn);
    EXPECT_EQ(cell(buf, Trd, 2), "2 / 3");
    EXPECT_EQ(fg(buf, Trd, 2), p.warn);
}

TEST_F(ArenaList, ChineseRolesKeepTheInviteCode) {
    toggle_language();
    add(arena(7, "Trade", true));
    add(arena(8, "Trade", false));
    const auto buf = draw(false);
    // The role label follows the language but the invite code must not: a check against the
    // English word OWNER would hide the code here.
    EXPECT_EQ(cell(buf, Role, 0), "所有者");
    EXPECT_EQ(cell(buf, Role, 1), "成员");
    EXPECT_EQ(cell(buf, Invite, 0), "INV7");
    EXPECT_EQ(cell(buf, Sess, 0), "交易");
}

TEST_F(ArenaList, SpreadColourAndCrossedBooks) {
    const Palette p = palette();
    // The first three mids are exactly 1,000,000, so a difference of 100 is 1 bp: 400 is 4 bps,
    // 500 is 5 and 2000 is 20. Both limits belong to the higher band. A bid above the ask counts
    // as a spread of zero, not a negative one.
    const struct {
        const char* name;
        std::uint64_t bid, ask;
        const char* spread;
        term::Color color;
    } rows[] = {
        {"under 5 bps", 999'800, 1'000'200, "0.04", p.gain()},
        {"5 bps exactly", 999'750, 1'000'250, "0.05", p.warn},
        {"20 bps exactly", 999'000, 1'001'000, "0.2", p.loss()},
        {"crossed", 1'000'100, 1'000'000, "0.00", p.gain()},
    };
    for (const auto& r : rows) {
        // Starts each case from empty state, so that body row 0 is the arena added in this pass.
        state.data() = DashboardData{};
        add(arena(7, "Trade", true));
        put_quote(state, 100007, r.bid, r.ask);
        const auto buf = draw(false);
        EXPECT_EQ(cell(buf, Spread), r.spread) << r.name;
        EXPECT_EQ(fg(buf, Spread), r.color) << r.name;
    }

    DashboardData d;
    d.books[5] = BookRecord{.asset_id = 5, .best_bid = 101, .best_ask = 100};
    d.books[6] = BookRecord{.asset_id = 6, .best_bid = 0, .best_ask = 100};
    d.books[7] = BookRecord{
        .asset_id = 7, .best_bid = UINT64_MAX, .best_ask = UINT64_MAX};  // the mid must not wrap
    const ArenaQuote crossed = arena_quote(d, 5);
    EXPECT_EQ(crossed.spread, 0u);
    // Half of 101 + 100 is 100.5, rounded down.
    EXPECT_EQ(crossed.mid, 100u);
    const ArenaQuote one_sided = arena_quote(d, 6);
    // A best bid of 0 means there is no bid, and without both sides there is neither a mid nor a
    // spread.
    EXPECT_FALSE(one_sided.bid);
    EXPECT_EQ(one_sided.ask, 100u);
    EXPECT_FALSE(one_sided.mid);
    EXPECT_FALSE(one_sided.spread);
    // Adding the two prices first and then halving would wrap and give 2^63 - 1.
    EXPECT_EQ(arena_quote(d, 7).mid, UINT64_MAX);
    const ArenaQuote none = arena_quote(d, 8);
    EXPECT_FALSE(none.bid || none.ask || none.mid || none.spread);
}

TEST_F(ArenaList, CompactRows) {
    add(arena(7, "BookOnly", true));
    add(arena(8, "Auction", false, 1));
    add_participants(8, 1);
    put_names(state, 100007, "A-7");
    // The mid is (100000 + 100200) / 2 = 100100, shown as 10.01.
    put_quote(state, 100007, 100000, 100200);
    const Palette p = palette();
    const auto buf = draw(true);
    EXPECT_EQ(cell(buf, CSym, 0), "A-7");
    EXPECT_EQ(cell(buf, CSess, 0), "BOOKONLY");
    EXPECT_EQ(cell(buf, CMid, 0), "10.01");
    EXPECT_EQ(cell(buf, CTrd, 0), "0 / 2");
    EXPECT_EQ(cell(buf, CMid, 1), "—");
    // A member sees only their own credential: the count of traders, with no warning.
    EXPECT_EQ(cell(buf, CTrd, 1), "1");
    EXPECT_EQ(fg(buf, CTrd, 1), p.fg);
    EXPECT_EQ(buf.row_text(1), "│SYM     SESSION      MID TRD  │") << screen_text(buf);
}

}  // namespace
}  // namespace zx::tui
