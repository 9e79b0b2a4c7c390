/*
 * Turns a text schedule into load phases, works out from the elapsed time how many snapshots are
 * due and which phase is running, and makes the snapshots. The schedule functions keep no state,
 * so a sender can compare the due total with what it has sent and call LoadBooks::next() for the
 * difference. LoadBooks keeps a book and a mid price per asset and updates one asset in place on
 * each call.
 */
#include "sim/load_feed.hpp"

#include <charconv>
#include <cmath>
#include <optional>

#include <fmt/format.h>

namespace zx::sim {
namespace {

constexpr std::uint64_t kTick = 100;
constexpr std::uint64_t kStartMid = 10'000;  // ticks: a price of 100.0000
constexpr std::uint8_t kTrading = 4;

Result<double> parse_positive(std::string_view text, bool allow_zero) {
    double v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be used up, so "30s" is refused at the s. The finite check is needed
    // because from_chars also reads "inf" and "nan".
    if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(v) || v < 0 ||
        (!allow_zero && v == 0)) {
        return fail(
            fmt::format("`{}` is not a {} number", text, allow_zero ? "non-negative" : "positive"));
    }
    return v;
}

}  // namespace

Result<std::vector<LoadPhase>> parse_load_phases(std::string_view text) {
    std::vector<LoadPhase> phases;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        // One comma at the very end leaves the text empty and is accepted; an empty item anywhere
        // else has no x and fails below.
        text.remove_prefix(comma == std::string_view::npos ? text.size() : comma + 1);
        const auto x = item.find('x');
        if (x == std::string_view::npos) {
            return fail(fmt::format("load phase `{}`: expected RATExSECONDS", item));
        }
        auto rate = parse_positive(item.substr(0, x), true);
        auto seconds = parse_positive(item.substr(x + 1), false);
        if (!rate)
            return fail(fmt::format("load phase `{}`: rate {}", item, rate.error().message()));
        if (!seconds) {
            return fail(
                fmt::format("load phase `{}`: duration {}", item, seconds.error().message()));
        }
        phases.push_back({*rate, *seconds});
    }
    if (phases.empty()) return fail("no load phases");
    return phases;
}

// Adds up rate times time spent in each phase. With "1000x30,20000x5" and 32 seconds elapsed, that
// is 30,000 + 2 * 20,000 = 70,000; from 35 seconds on it stays at 130,000. The total is summed as
// a double and cut to a whole number once, so fractions carry over between phases.
std::uint64_t due_snapshots(const std::vector<LoadPhase>& phases, double elapsed_s) {
    double due = 0;
    for (const auto& p : phases) {
        if (elapsed_s <= 0) break;
        const double in_phase = std::min(elapsed_s, p.seconds);
        due += p.rate * in_phase;
        elapsed_s -= in_phase;
    }
    return static_cast<std::uint64_t>(due);
}

std::size_t load_phase_index(const std::vector<LoadPhase>& phases, double elapsed_s) {
    for (std::size_t i = 0; i < phases.size(); ++i) {
        // A phase ends just before its last instant: with phases of 30 and 5 seconds, 30 gives
        // index 1 and 35 gives 2, the end of the schedule.
        if (elapsed_s < phases[i].seconds) return i;
        elapsed_s -= phases[i].seconds;
    }
    return phases.size();
}

LoadBooks::LoadBooks(std::uint32_t assets, std::uint64_t seed) : rng_(seed) {
    for (std::uint32_t i = 0; i < assets; ++i) {
        api::BookSnapshot s;
        s.asset_id = i + 1;
        s.session_state = kTrading;
        books_.push_back(s);
        // Mids start 1,000 ticks apart: 10,000 for asset 1, 11,000 for asset 2.
        mids_.push_back(kStartMid + i * 1'000);
    }
}

// Needs at least one asset, since the turn is taken modulo the number of books. The returned
// reference is to the stored book, which changes when that asset's turn comes again.
const api::BookSnapshot& LoadBooks::next(std::uint64_t wall_ns,
                                         std::optional<api::TradePrint>* trade) {
    const std::size_t i = turn_;
    turn_ = (turn_ + 1) % books_.size();
    auto& s = books_[i];
    auto& mid = mids_[i];
    const std::uint64_t step = rng_.between(0, 2);
    // Below half the starting mid the walk can only rise or stand still, which keeps the unsigned
    // bid prices below from wrapping under zero.
    if (rng_.chance(50) || mid < kStartMid / 2) {
        mid += step;
    } else {
        mid -= step;
    }
    for (std::uint64_t l = 0; l < 10; ++l) {
        // With a mid of 10,000 ticks the best bid is 9,999 * 100 = 999,900 and the best ask
        // 1,000,100, and each further level lies one tick away.
        s.bids[l] = {(mid - 1 - l) * kTick, rng_.between(1, 40)};
        s.asks[l] = {(mid + 1 + l) * kTick, rng_.between(1, 40)};
    }
    ++s.opaque_0;
    s.opaque_16 = wall_ns;
    if (trade != nullptr) trade->reset();
    // The count runs over all assets together: with five assets, call 8 trades asset 3 and call 16
    // asset 1. The book's totals grow even when the caller passes no place for the trade.
    if (++count_ % 8 == 0) {
        const std::uint64_t qty = rng_.between(1, 20);
        s.volume_a += qty;
        s.trades_a += 1;
        s.amount_a += qty * s.asks[0].price;
        if (trade != nullptr) {
            *trade = api::TradePrint{.price = s.asks[0].price,
                                     .quantity = qty,
                                     .asset_id = s.asset_id,
                                     .ts_ns = wall_ns,
                                     .side = 0};
        }
    }
    return s;
}

}  // namespace zx::sim
