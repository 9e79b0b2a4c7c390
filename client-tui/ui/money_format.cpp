/*
 * Turns amounts, counts and ratios into short texts for table columns. Money and counts share
 * scale_of, which expects a magnitude without its sign; format_money divides the signed value,
 * while format_count writes the sign separately.
 */
#include "client-tui/ui/money_format.hpp"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "client-tui/ui/format.hpp"
#include "term/text.hpp"

namespace zx::tui {
namespace {

// The divisor and suffix for a magnitude, largest first.
std::pair<double, char> scale_of(double magnitude) {
    if (magnitude >= 1e12) return {1e12, 'T'};
    if (magnitude >= 1e9) return {1e9, 'B'};
    if (magnitude >= 1e6) return {1e6, 'M'};
    if (magnitude >= 1e3) return {1e3, 'K'};
    return {1.0, ' '};
}

}  // namespace

std::string format_money(std::int64_t amount, std::size_t width) {
    const double cash = static_cast<double>(amount) / 10000.0;
    const auto [divisor, suffix] = scale_of(std::fabs(cash));
    // Below 1000 the suffix is a space, so the text still takes nine columns: seven for the
    // number, a blank and the suffix. A longer number widens it.
    std::string text = fmt::format("{:>7.2f} {}", cash / divisor, suffix);
    if (width > 9) text.insert(0, width - 9, ' ');
    return text;
}

std::string format_count(std::int64_t count, std::size_t width) {
    const char* sign = count < 0 ? "-" : "";
    // Negated in unsigned arithmetic so the most negative count has a magnitude too.
    const std::uint64_t magnitude =
        count < 0 ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
    std::string text;
    if (magnitude < 1000) {
        text = fmt::format("{}{}", sign, magnitude);
    } else {
        const auto value = static_cast<double>(magnitude);
        const auto [divisor, suffix] = scale_of(value);
        text = fmt::format("{}{:.2f} {}", sign, value / divisor, suffix);
    }
    return term::pad_left(text, width);
}

std::string format_percent(double ratio) {
    // Ratios that shown_sign puts at 0 become plain 0.0, so none of them prints as "-0.00". NaN is
    // excepted, or it would pass for a real zero.
    if (shown_sign(ratio) == 0 && !std::isnan(ratio)) ratio = 0.0;
    return fmt::format("{:>7.2f} %", ratio * 100.0);
}

}  // namespace zx::tui
