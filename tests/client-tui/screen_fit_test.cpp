// Every screen at the sizes people run, in both languages: no number, code, time or symbol
// is cut, every header sits over its column, and the status message is read in full.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <type_traits>
#include <vector>

#include "client-tui/ui/frame.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/theme.hpp"
#include "tests/client-tui/fixtures.hpp"
#include "tests/client-tui/widgets/screen_helpers.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;

// The bank's id stays clear of the listed assets (1 to 5) and the arena markets (100'041 and
// 100'042), so the loops in scripted_app leave its name and portfolio alone.
constexpr std::uint64_t kBank = 1000;
constexpr std::uint64_t kArenaOwned = 41;
constexpr std::uint64_t kArenaJoined = 42;

// Builds ten levels a side at steps of 1'000 around `mid`, with a spread of 100. Prices are
// unsigned, so `mid` must be above 9'050 or the lowest bids wrap round. The smallest value passed
// here is 1'000'400, whose last bid is 991'350. Sizes grow from 7 to 1'177 on the bid side and
// from 11 to 1'541 on the ask side, so one column holds figures of one to four digits.
BookRecord scripted_book(std::uint64_t asset, std::uint64_t mid, std::uint64_t amount) {
    BookRecord b;
    b.asset_id = asset;
    for (std::uint64_t i = 0; i < 10; ++i) {
        b.bids[i] = {mid - 50 - 1'000 * i, 7 + i * 130};
        b.asks[i] = {mid + 50 + 1'000 * i, 11 + i * 170};
    }
    // Level 0 is the closest to `mid` on both sides, so the best prices are copied from it and
    // must stay equal to it.
    b.best_bid = b.bids[0].price;
    b.best_ask = b.asks[0].price;
    b.volume = 1'234'567;
    b.amount = amount;
    b.trades_a = 40'000;
    b.trades_b = 2'345;
    b.session_state = 4;
    return b;
}

// A dashboard whose figures are as wide as real ones get: six-digit prices, turnover in
// millions, a long invite code, names in two scripts, negative returns.
App scripted_app(Screen screen) {
    App app = dashboard_app();
    app.status_label = "trader-alice";
    app.view.screen = screen;
    app.view.market.choose(4);  // the fourth row
    app.view.arena.choose(kArenaOwned);
    // The arena detail screen looks up an arena id, the other screens an asset id. Asset 2 is the
    // one with Chinese names, so double-width text is covered there.
    app.view.detail_id = screen == Screen::ArenaDetail ? kArenaOwned : 2;
    app.view.participant.choose(1001);  // the second row
    // The lock is held until the function returns, so every change to the hub's data below,
    // revalue_holdings included, happens under a single hold.
    const auto lock = app.hub->write_lock();
    DashboardData& d = app.hub->data();
    d.market_connected = true;
    d.bank_asset_id = kBank;
    d.asset_names[kBank] = "BANK";
    d.portfolio_assets.insert(kBank);
    d.portfolios[kBank] = {kBank, 934'567'890, 0, 12'345'678, 0, 1'000'000'000, 0};
    const char* names[] = {"Aurora Metals Holdings", "北方能源集团股份有限公司", "Cobalt Group",
                           "Delta", "Evergreen Shipping & Logistics"};
    // One amount for each asset, indexed by `a - 1`. They run from zero to twelve digits so that
    // the empty figure and the widest one meet in the same column.
    const std::uint64_t amounts[] = {17'000'000'000, 744'000'000, 9'990'000, 0, 123'456'789'000};
    for (std::uint64_t a = 1; a <= 5; ++a) {
        // Dividing by the id gives each asset its own price, from 1'234'567'890 for asset 1 down
        // to 246'913'578 for asset 5.
        const std::uint64_t mid = 1'234'567'890 / a;
        d.books[a] = scripted_book(a, mid, amounts[a - 1]);
        // Asset 1 becomes "SYN", 3 "SYP", 4 "SYQ" and 5 "SYR". The explicit std::string gives both
        // arms of the conditional a common type.
        d.asset_names[a] = a == 2 ? "北能" : std::string("SY") + static_cast<char>('M' + a);
        d.asset_titles[a] = names[a - 1];
        d.asset_details[a] = "Simulated equity with a long description of its trading hours";
        api::AssetSpec& spec = d.asset_info[a];
        spec.market_structure = {100, 10'000};
        spec.risk.max_order_qty = 1'000'000;
        // Even assets trade below their reference price and odd ones above it, so both directions
        // of change appear. The -300'000 is converted to unsigned for the addition, and the
        // wrap-around yields exactly `mid` minus 300'000.
        spec.risk.reference_price = mid + (a % 2 == 0 ? 400'000 : -300'000);
        d.portfolio_assets.insert(a);
        d.portfolios[a] = {a,
                           93'456'789,
                           static_cast<std::int64_t>(a * 1'234),
                           934'567'890,
                           static_cast<std::int64_t>(a * 7),
                           500'000'000,
                           1'000};
    }
    // The fills cycle through assets 1 to 5, one second apart, each at the mid price of its
    // asset's book. With i = 7 the asset is 3 and the price 1'234'567'890 / 3 = 411'522'630.
    for (std::uint64_t i = 0; i < 40; ++i) {
        d.fills.push_back({7, 1 + i % 5, static_cast<std::uint8_t>(i % 2),
                           static_cast<std::uint8_t>(i % 3 == 0), 12'345 + i,
                           1'234'567'890 / (1 + i % 5),
                           1'700'000'000'000'000'000 + i * 1'000'000'000, 0});
    }
    ArenaRow owned;
    owned.arena_id = kArenaOwned;
    owned.market_asset_id = 100'041;
    owned.name = "Friday afternoon duel";
    owned.phase_text = "Trade";
    owned.invite_code = "K7Q2-ALPHA-9";
    owned.is_owner = true;
    owned.num_traders = 2;
    // Copying the first row keeps its invite code and trader count. Only the fields assigned below
    // differ, among them the ownership flag, so both roles are drawn.
    ArenaRow joined = owned;
    joined.arena_id = kArenaJoined;
    joined.market_asset_id = 100'042;
    joined.name = "北京午后对决";
    joined.phase_text = "Auction";
    joined.is_owner = false;
    d.arenas = {owned, joined};
    for (const ArenaRow& a : d.arenas) {
        d.books[a.market_asset_id] = scripted_book(a.market_asset_id, 1'000'400, 0);
        d.asset_names[a.market_asset_id] = "A-" + std::to_string(a.arena_id);
        auto& labels = d.arena_labels[a.arena_id];
        labels.push_back({"", 9, 10'000'000'000, 100'000, true});
        labels.push_back({"", 1001, 1'000'000'000, 1'000, false, true, 1});
        labels.push_back({"", 1002, 1'000'000'000, 1'000, false, false, 2});
        // Rows are derived from the labels, so every label has a participant under the same arena
        // and user key. Cash ends 12'345'678 below its start and inventory 37 above: a start of
        // 1'000'000'000 leaves 987'654'322.
        for (const ParticipantLabel& who : labels) {
            ParticipantRow row;
            row.user_id = who.user_id;
            row.cash = who.initial_cash - 12'345'678;
            row.inventory = who.initial_inventory + 37;
            row.initial_cash = who.initial_cash;
            row.initial_inventory = who.initial_inventory;
            row.initial_price = 1'500'000;
            row.returns = {0.01, -0.02, 0.005};
            row.fill_count = 12'345;
            d.participants[{a.arena_id, who.user_id}] = row;
        }
    }
    // Comes after the portfolios and books are filled in, so that the holdings are valued from the
    // final figures.
    revalue_holdings(d);
    // Resting orders on every market, some on the book's levels, with wide figures.
    for (const auto& [asset, book] : d.books) {
        MyOrders& mine = d.my_orders[asset];
        // Two orders rest at the best bid and best ask and one at the third ask level. The
        // remaining one, at half the lowest bid, matches no level of the book. There must be four
        // of them, because the first test looks for that count in the panel's title.
        mine.orders = std::vector<OwnOrder>{
            {1, 0, book.bids[0].price, 12'345, 678, 1'700'000'000'000'000'000},
            {2, 1, book.asks[2].price, 3, 99'999, 1'700'000'000'000'000'000},
            {3, 0, book.bids[9].price / 2, 250'000, 0, 0},
            {4, 1, book.asks[0].price, 7, 0, 1'699'999'000'000'000'000}};
        // An age of 75 seconds is what the first test expects to read as "1m" in the narrow form
        // of the title.
        mine.taken_at = std::chrono::steady_clock::now() - std::chrono::seconds(75);
        mine.taken_wall_ns = 1'700'000'100'000'000'000;
    }
    // Thirty entries are more than the smallest frame, 24 rows high, has room for.
    for (int i = 0; i < 30; ++i) {
        d.event_log.push_back({"Cancel connection established (asset " + std::to_string(i) + ")",
                               std::chrono::system_clock::now(), LogLevel::Info});
    }
    return app;
}

// Strips trailing spaces first, so a string of nothing but spaces is already empty when the
// leading ones are looked for. The search then gives npos, which std::min turns into 0. Without
// that, substr would throw.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s.substr(std::min(s.find_first_not_of(' '), s.size()));
}

// The table a panel draws, if it draws one.
std::optional<TableView> table_of(const PanelModel& model) {
    // Each branch calls a builder that takes its own model type, hence `if constexpr`: a plain
    // `if` would have to compile every call for every alternative. A model without rows gives
    // nullopt, and the caller then skips the cell checks and the must_keep check for that panel.
    return std::visit(
        [](const auto& m) -> std::optional<TableView> {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, AssetListModel>) {
                if (m.total == 0) return std::nullopt;
                return asset_table(m);
            } else if constexpr (std::is_same_v<T, ArenaListModel>) {
                if (m.total == 0) return std::nullopt;
                return arena_table(m);
            } else if constexpr (std::is_same_v<T, PortfolioModel>) {
                if (m.rows.empty()) return std::nullopt;
                return portfolio_table(m);
            } else if constexpr (std::is_same_v<T, ParticipantsModel>) {
                if (m.total == 0) return std::nullopt;
                return participants_table(m);
            } else if constexpr (std::is_same_v<T, FillTapeModel>) {
                if (m.rows.empty()) return std::nullopt;
                return tape_table(m);
            } else if constexpr (std::is_same_v<T, MyOrdersModel>) {
                if (m.total == 0) return std::nullopt;
                return my_orders_table(m);
            } else {
                return std::nullopt;
            }
        },
        model);
}

// What a trader needs most, kept in each table at every size (by header).
std::vector<std::string> must_keep(const PanelModel& model) {
    // The names are compared with the table's own headers in both language passes, so these
    // headers have to read the same in either language. Compact panels promise fewer columns than
    // full ones.
    if (const auto* m = std::get_if<AssetListModel>(&model)) {
        if (m->compact) return {"SYM", "MID", "RET"};
        return {"SYM", "BID", "ASK", "RET"};
    }
    if (const auto* m = std::get_if<ArenaListModel>(&model)) {
        if (m->compact) return {"SYM", "MID"};
        return {"NAME", "SESSION", "ROLE"};
    }
    if (std::holds_alternative<PortfolioModel>(model)) return {"ASSET", "P(t)", "R(t)"};
    if (std::holds_alternative<ParticipantsModel>(model)) return {"ROLE", "VALUE", "RET"};
    if (std::holds_alternative<MyOrdersModel>(model)) return {"SIDE", "PRICE", "OPEN"};
    // Panels without an entry above, the fill tape among them, promise no particular column. Their
    // cells are still checked if they draw a table.
    return {};
}

// Terminal size in character cells, columns first.
struct Size {
    std::uint16_t w, h;
};
constexpr Size kSizes[] = {{80, 24}, {100, 30}, {120, 40}, {160, 45}, {200, 50}, {240, 60}};

TEST(ScreenFit, NoValueIsCutAndHeadersSitOverTheirColumns) {
    DisplayReset reset;
    // One time value serves both the drawing and the model built afterwards. With two clock
    // readings, a displayed age could change in between and the text comparison would fail.
    const auto now = std::chrono::steady_clock::now();
    for (int lang = 0; lang < 2; ++lang) {
        for (const ScreenSpec& spec : dashboard_screens()) {
            const Screen screen = spec.screen;
            for (const Size size : kSizes) {
                // Every combination of language, screen and size starts from a new App, so nothing
                // carries over from the previous drawing.
                App app = scripted_app(screen);
                term::Buffer buf(term::Rect{0, 0, size.w, size.h});
                draw_frame(buf, app, now);
                FrameModel model;
                {
                    // The read lock covers just the building of the model from the hub's data and
                    // is gone before the checks start.
                    const auto lock = app.hub->read_lock();
                    model = frame_model(app, app.hub->data(), buf.area(), now);
                }
                const std::string where = fmt::format(
                    "screen {} at {}x{} lang {}", static_cast<int>(screen), size.w, size.h, lang);
                // All four tabs at every width.
                for (const char* tab : {"1:", "2:", "3:", "4:"})
                    EXPECT_NE(buf.row_text(0).find(tab), std::string::npos) << where;

                for (const PanelDraw& panel : model.panels) {
                    if (std::holds_alternative<MyOrdersModel>(panel.model)) {
                        // What "k" would cancel is read in the title at every size.
                        const std::string title = buf.row_text(panel.area.y);
                        // Narrow titles join key, order count and age as "k:4 1m", while wider
                        // ones show the count as a word by itself. Either form is accepted.
                        EXPECT_TRUE(title.find("k:4 1m") != std::string::npos ||
                                    title.find(" 4 ") != std::string::npos)
                            << where << ": " << title;
                    }
                    const auto table = table_of(panel.model);
                    if (!table) continue;
                    const term::Rect inner = panel.area.inner(1);
                    // Repeats the column layout for the same table and inner area, which tells
                    // where each cell ought to be in the buffer that was drawn.
                    const auto cols = column_layout(*table, inner);
                    const std::uint16_t first_row = table->header ? inner.y + 1 : inner.y;
                    for (std::size_t c = 0; c < cols.size(); ++c) {
                        const term::ColumnSpec& spec = table->columns[c];
                        // Width 0 means the layout dropped the column. That is allowed here; the
                        // must_keep loop below fails if an essential column is gone.
                        if (cols[c].width == 0) continue;
                        const std::string col = fmt::format("{} column '{}'", where, spec.header);
                        // right() is one past the last usable cell, so a column may end exactly
                        // there: x 70 with width 9 fits when right() is 79.
                        EXPECT_LE(cols[c].x + cols[c].width, inner.right())
                            << col << " runs past the edge";
                        if (table->header) {
                            EXPECT_EQ(cell_of(buf, cols, c, inner.y), spec.header) << col;
                        }
                        for (std::size_t r = 0; r < table->rows.size(); ++r) {
                            const auto y = static_cast<std::uint16_t>(first_row + r);
                            // The model can hold more rows than the panel has lines. Rows from
                            // bottom() onwards were not drawn and have nothing to compare.
                            if (y >= inner.bottom()) break;
                            const TableRow& row = table->rows[r];
                            // Rule rows carry no values, and a row may have fewer cells than the
                            // table has columns.
                            if (row.rule || c >= row.cells.size()) continue;
                            const std::string text = trimmed(row.cells[c].text);
                            const std::string drawn = cell_of(buf, cols, c, y);
                            // A positive shrink_to marks a column that may be shortened. Every
                            // other column must show its text exactly.
                            if (spec.shrink_to > 0) {
                                // Text may give way, but only ever with an ellipsis.
                                EXPECT_TRUE(drawn == text || drawn.ends_with("…"))
                                    << col << ": " << drawn;
                            } else {
                                EXPECT_EQ(drawn, text) << col << " row " << r;
                            }
                            // A right-aligned value and its header share the column's right edge.
                            if (spec.align == term::Alignment::Right && !text.empty() &&
                                row.cells[c].text.back() != ' ') {
                                // The last cell of the column, for example 15 for x 10 and width
                                // 6. Values whose own text ends in a space are left out above,
                                // since a blank in that cell is then correct.
                                const auto edge =
                                    static_cast<std::uint16_t>(cols[c].x + cols[c].width - 1);
                                EXPECT_NE(buf.at(edge, y).sym(), " ") << col << " row " << r;
                                if (table->header) {
                                    EXPECT_NE(buf.at(edge, inner.y).sym(), " ") << col;
                                }
                            }
                        }
                    }
                    for (const std::string& header : must_keep(panel.model)) {
                        bool shown = false;
                        for (std::size_t c = 0; c < cols.size(); ++c)
                            shown =
                                shown || (table->columns[c].header == header && cols[c].width > 0);
                        EXPECT_TRUE(shown) << where << ": " << header << " hidden\n"
                                           << screen_text(buf);
                    }
                }
            }
        }
        // Switches the language for the second pass. The toggle after that pass brings back the
        // one the test began with.
        toggle_language();
    }
}

TEST(ScreenFit, StatusMessagesAreReadInFull) {
    DisplayReset reset;
    const auto now = std::chrono::steady_clock::now();
    // At 136 characters this cannot fit on one row of the 80, 100 or 120 column frames, so it has
    // to wrap there.
    const std::string long_failure =
        "Cancellation stopped; inspect unconfirmed outcomes: 2 confirmed; cancel 88231 "
        "unconfirmed: result queue closed: connection reset by peer";
    for (const std::string& message : {std::string("3 cancellations confirmed (asset 7)"),
                                       std::string("主题: Tokyo Night"), long_failure}) {
        for (const Size size : kSizes) {
            App app = scripted_app(Screen::Market);
            {
                const auto lock = app.hub->write_lock();
                // The message is stamped with the same `now` that draw_frame receives, so its age
                // is zero when it is drawn.
                app.hub->data().status = StatusMessage{message, now, Tone::Error, 1};
            }
            term::Buffer buf(term::Rect{0, 0, size.w, size.h});
            draw_frame(buf, app, now);
            // Read row by row from the top, the message's words come whole and in order.
            std::string top;
            // The added space keeps the last word of one row from running into the first word of
            // the next.
            for (std::uint16_t y = 0; y < 4; ++y)
                top += buf.row_text(y) + " ";
            // `from` moves past each match, so the words must appear in order and not merely
            // somewhere in the top rows.
            std::size_t from = 0;
            std::size_t word_start = 0;
            while (word_start < message.size()) {
                // After the last word find() gives npos. Clamping it to the message size makes the
                // final word complete, and the next start lies past the end, which stops the loop.
                const std::size_t end = std::min(message.find(' ', word_start), message.size());
                const std::string word = message.substr(word_start, end - word_start);
                const std::size_t at = top.find(word, from);
                ASSERT_NE(at, std::string::npos)
                    << "'" << word << "' at " << size.w << "x" << size.h << "\n"
                    << screen_text(buf);
                from = at + word.size();
                word_start = end + 1;
            }
            // A failure is drawn in the error colour.
            const auto first = find_text(buf, message.substr(message.find(' ') + 1, 5));
            // The five bytes searched for start after the first space: "cance", "Tokyo" or
            // "stopp". All are plain ASCII, so no multi-byte character is split.
            ASSERT_TRUE(first);
            EXPECT_EQ(buf.at(first->x, first->y).fg, palette().red);
            // The tabs stay whenever the message fits beside them.
            if (message.size() < 30 && size.w >= 80) {
                // size() counts bytes. The theme message has 19 and the short cancellation message
                // 35, so only the theme message gets here, at every size in kSizes.
                EXPECT_NE(buf.row_text(0).find("4:LOG"), std::string::npos) << size.w;
            }
        }
    }
}

}  // namespace
}  // namespace zx::tui
