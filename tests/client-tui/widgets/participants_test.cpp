/*
 * One arena with four participants is built in shared state, then drawn and compared as exact rows
 * and cell colours. The arena's list decides who appears; statistics kept under arena and user
 * fill in the figures, with the list's cash and inventory used where there are none. Values are
 * taken at the middle of the market's quote, which is set before drawing. The last test calls
 * participant_figures directly for limits that a drawn table would hide behind rounding.
 */
#include "client-tui/ui/widgets/participants.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>

#include "client-tui/ui/theme.hpp"
#include "term/text.hpp"
#include "tests/client-tui/fixtures.hpp"
#include "tests/client-tui/widgets/screen_helpers.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;

constexpr std::uint64_t kArena = 7;
// Differs from the arena id so that mixing up the two numbers would find no quote or no
// participants.
constexpr std::uint64_t kMarket = 100001;

PanelFocus arena_focus(std::optional<std::uint64_t> key = std::nullopt) {
    PanelFocus f;
    f.arena_id = kArena;
    f.asset_id = kMarket;
    f.participant_key = key;
    return f;
}

// Cash and prices are in ten-thousandths, inventory in whole units, and returns are ratios, so
// 0.01 is one percent.
ParticipantRow stats(std::uint64_t user, std::int64_t cash, std::int64_t inv,
                     std::int64_t initial_cash, std::int64_t initial_inv,
                     std::uint64_t initial_price, std::deque<double> returns, std::uint64_t fills) {
    ParticipantRow r;
    r.user_id = user;
    r.cash = cash;
    r.inventory = inv;
    r.initial_cash = initial_cash;
    r.initial_inventory = initial_inv;
    r.initial_price = initial_price;
    r.returns = std::move(returns);
    r.fill_count = fills;
    return r;
}

class Participants : public ::testing::Test {
  protected:
    Participants() {
        // Held to the end of the constructor, since it writes arenas, labels and statistics
        // straight into the shared data.
        const auto lock = state.write_lock();
        DashboardData& d = state.data();
        d.arenas.push_back(ArenaRow{.phase_text = "Running",
                                    .invite_code = "X",
                                    .name = {},
                                    .arena_id = kArena,
                                    .market_asset_id = kMarket,
                                    .num_traders = 3,
                                    .is_owner = true});
        // The fields are label, user id, cash, inventory and whether it is the generator. User 43
        // gets no statistics in this arena, which makes it the case that falls back on the list.
        d.arena_labels[kArena] = {
            {"Generator", 11, 1'000'000, 50, true},
            {"Trader 1 (me)", 42, 2'000'000, 10},
            {"Trader 2", 43, 5'000'000, 0},
            {"Trader 3", 44, 1'000'000, 0},
        };
        // Even: value 50 x 2.0 + 100 equals its start.
        d.participants[{kArena, 11}] = stats(11, 1'000'000, 50, 1'000'000, 50, 20'000, {}, 0);
        // Up: 10 x 2.0 + 300 = 320 against 10 x 1.0 + 200 = 210.
        d.participants[{kArena, 42}] =
            stats(42, 3'000'000, 10, 2'000'000, 10, 10'000, {0.01, 0.03}, 4);
        // Down: 50 against 100, one return sample.
        d.participants[{kArena, 44}] = stats(44, 500'000, 0, 1'000'000, 0, 0, {0.5}, 12);
        // Another arena's row for the same user is not this arena's.
        d.participants[{8, 43}] = stats(43, 1, 1, 1, 1, 1, {}, 99);
    }
    // Runs after the constructor has returned and its write lock is gone.
    void SetUp() override { put_quote(state, kMarket, 19'000, 21'000); }  // mid 2.0

    term::Buffer draw(PanelFocus focus, std::uint16_t h = 8) {
        term::Buffer buf(term::Rect{0, 0, 92, h});
        ParticipantsModel m;
        {
            // The lock covers building the model alone; the drawing below works from m after it is
            // released.
            const auto lock = state.read_lock();
            m = participants_model(state.data(), focus, body_rows(buf.area()),
                                   std::chrono::steady_clock::now());
        }
        draw_participants(buf, buf.area(), m);
        // Column positions come from the same model and the area inside the border, so they match
        // what was just drawn. This makes fg valid only after a draw, and only for the latest one.
        cols = column_layout(participants_table(m), buf.area().inner(1));
        return buf;
    }
    term::Color fg(const term::Buffer& buf, std::size_t c, std::uint16_t y) {
        return cell_fg(buf, cols, c, y);
    }

    std::vector<ColumnAt> cols;

    DisplayReset reset;
    DashboardState state;
};

// These index cols, so their order must be the order of the table's columns from left to right.
enum Col : std::size_t { Id, Role, Cash, Inv, Value, Pnl, Ret, Std, Fills };

TEST_F(Participants, RowsWithAndWithoutStatistics) {
    const term::Buffer buf = draw(arena_focus());
    EXPECT_TRUE(buf.row_text(0).starts_with("╭ PARTICIPANTS — Arena #7 ─")) << screen_text(buf);
    // Every figure whole, each number under the right edge of its header; the figures stay
    // beside the names, the spare width at the right.
    EXPECT_EQ(buf.row_text(1),
              "│    ID ROLE               CASH     INV     VALUE       PnL"
              "       RET       STD FILLS      │");
    EXPECT_EQ(buf.row_text(2),
              "│    11 Generator      100.00        50  200.00      0.00"
              "      0.00 %    0.00 %     0      │");
    // Value is 300 + 10 × 2.0 = 320 against a start of 210: a gain of 110, or 52.38 %. The returns
    // 0.01 and 0.03 lie 0.01 either side of their mean, and dividing by n - 1 gives the square
    // root of 0.0002, or 1.41 %.
    EXPECT_EQ(buf.row_text(3),
              "│    42 Trader 1 (me)  300.00        10  320.00    110.00"
              "     52.38 %    1.41 %     4      │");
    // Only the arena's list knows this one: its cash and inventory, dashes for the rest.
    EXPECT_EQ(buf.row_text(4),
              "│    43 Trader 2       500.00         0         —         —"
              "         —         —     —      │");
    // One return sample: no deviation yet.
    EXPECT_EQ(buf.row_text(5),
              "│    44 Trader 3        50.00         0   50.00    -50.00"
              "    -50.00 %    0.00 %    12      │");
}

TEST_F(Participants, ColoursAndTheSelectedRow) {
    const Palette p = palette();
    // The participant key selects a row by user id, and 42 is drawn on row 3.
    const term::Buffer buf = draw(arena_focus(42));
    const struct {
        Col col;
        std::uint16_t y;
        term::Color fg;
    } cells[] = {
        {Id, 2, p.muted},                        // id
        {Role, 2, p.info},                       // the generator
        {Role, 3, p.fg},                         // a trader
        {Cash, 3, p.fg},                         // cash
        {Cash, 4, p.muted},                      // cash from the list
        {Inv, 4, p.muted},                       // inventory from the list
        {Pnl, 2, p.muted},                       // PnL of zero
        {Pnl, 3, p.red},     {Ret, 3, p.red},    // a profit: red in every language
        {Pnl, 5, p.green},   {Ret, 5, p.green},  // a loss: green
        {Std, 3, p.warn},                        // STD
        {Pnl, 4, p.muted},                       // dash filler
        {Fills, 3, p.muted},                     // fills
    };
    for (const auto& c : cells)
        EXPECT_EQ(fg(buf, c.col, c.y), c.fg) << c.col << "," << c.y;
    // Cell 30 lies in the blank gap between cash and inventory, so the highlight has to cover the
    // spaces of the row and not just its text.
    for (std::uint16_t y = 2; y <= 5; ++y)
        EXPECT_EQ(buf.at(30, y).bg, y == 3 ? p.selection : p.bg) << y;
}

TEST_F(Participants, ProfitIsRedAndLossGreenInChineseToo) {
    toggle_language();
    const Palette p = palette();
    const term::Buffer buf = draw(arena_focus());
    EXPECT_TRUE(has_text(buf, "参与者 — Arena #7"));
    // The generator's label is coloured as a generator in either language.
    EXPECT_EQ(fg(buf, Role, 2), p.info);
    // Unlike the sides of the order book, these colours do not swap with the language.
    EXPECT_EQ(fg(buf, Pnl, 3), p.red);
    EXPECT_EQ(fg(buf, Ret, 3), p.red);
    EXPECT_EQ(fg(buf, Pnl, 5), p.green);
    EXPECT_EQ(fg(buf, Pnl, 2), p.muted);
}

TEST_F(Participants, NoParticipantsWithoutArenaOrList) {
    PanelFocus other = arena_focus();
    // The fixture stores statistics for user 43 under arena 8, which must not be enough to list
    // anyone.
    other.arena_id = 8;  // has a row but no participant list
    const struct {
        const char* name;
        PanelFocus focus;
        const char* title;
    } rows[] = {
        {"no arena", PanelFocus{}, "╭ PARTICIPANTS ─"},
        {"no list", other, "╭ PARTICIPANTS — Arena #8 ─"},
    };
    for (const auto& r : rows) {
        const term::Buffer buf = draw(r.focus);
        EXPECT_TRUE(buf.row_text(0).starts_with(r.title)) << r.name;
        EXPECT_TRUE(buf.row_text(2).starts_with("│  No participants")) << r.name;
        EXPECT_EQ(buf.at(3, 2).fg, palette().muted) << r.name;
    }
}

TEST(ParticipantFigures, ValueProfitReturnAndDeviation) {
    const struct {
        const char* name;
        // For "short", -100 - 2 × 40 is -180 against a start of -50, so the loss is 130 while the
        // ratio still comes out positive, 3.6 - 1 = 2.6. For "zero start" the value is 510, but
        // with nothing to divide by, the return is set to 0.
        ParticipantRow row;
        // An unknown mid matters only when something is held: 100 in cash and no inventory is
        // still worth 100, with a profit and return of 0.
        std::optional<std::uint64_t> mid;
        // Results that do not fit are clamped to the 64-bit limit. In the last row the value is
        // just under 2^127 and the start is -2^127, so each fits in 128 bits but their difference
        // does not.
        std::optional<std::int64_t> value, pnl;
        std::optional<double> ret;
        // Depends on the returns alone, so it is there even without a mid. With fewer than two
        // samples it is 0.
        double std;
    } rows[] = {
        {"up", stats(1, 3'000'000, 10, 2'000'000, 10, 10'000, {0.01, 0.03}, 0), 20'000, 3'200'000,
         1'100'000, 3.2 / 2.1 - 1, std::sqrt(2e-4)},
        // Holdings at an unknown mid have no value: none is made up from a price of 0.
        {"no mid", stats(1, 100, 10, 100, 0, 0, {0.1, 0.3}, 0), std::nullopt, std::nullopt,
         std::nullopt, std::nullopt, std::sqrt(0.02)},
        {"no mid, nothing held", stats(1, 100, 0, 100, 0, 0, {}, 0), std::nullopt, 100, 0, 0.0, 0},
        {"zero start has no return", stats(1, 500, 1, 0, 0, 0, {1.0}, 0), 10, 510, 510, 0, 0},
        {"short", stats(1, -100, -2, 0, -1, 50, {-0.5, 0.5, 1.5}, 0), 40, -180, -130,
         -180.0 / -50.0 - 1, 1.0},
        {"beyond 64 bits", stats(1, INT64_MAX, INT64_MAX, 0, 0, 0, {}, 0), UINT64_MAX, INT64_MAX,
         INT64_MAX, 0, 0},
        {"difference beyond 128 bits",
         stats(1, INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN, UINT64_MAX, {}, 0), UINT64_MAX,
         INT64_MAX, INT64_MAX, static_cast<double>(INT64_MAX) / static_cast<double>(INT64_MIN) - 1,
         0},
    };
    for (const auto& r : rows) {
        const ParticipantFigures f = participant_figures(r.row, r.mid);
        EXPECT_EQ(f.value, r.value) << r.name;
        EXPECT_EQ(f.pnl, r.pnl) << r.name;
        // Stops here on a mismatch, because the comparison below reads both optionals.
        ASSERT_EQ(f.ret.has_value(), r.ret.has_value()) << r.name;
        if (r.ret) {
            EXPECT_NEAR(*f.ret, *r.ret, 1e-12) << r.name;
        }
        EXPECT_NEAR(f.std, r.std, 1e-12) << r.name;
    }
}

}  // namespace
}  // namespace zx::tui
