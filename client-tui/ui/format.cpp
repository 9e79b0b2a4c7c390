/*
 * Turns prices, ratios, ages, turnovers and counts into the short texts that table cells and
 * titles show. Signs and redraw times are derived from the same rounding as the text, so colour
 * and timing agree with what is printed.
 */
#include "client-tui/ui/format.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "term/text.hpp"

namespace zx::tui {

// 12.3400 loses its zeros and reads "12.34"; 12.0000 shrinks to "12." and is printed again as
// "12.00".
std::string format_price(double value) {
    std::string s = fmt::format("{:.4f}", value);
    if (s.find('.') == std::string::npos) return s;  // inf, nan
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.') return fmt::format("{:.2f}", value);
    return s;
}

int shown_sign(double ratio) {
    // Decided on the printed digits, so the colour always agrees with the text.
    if (std::isnan(ratio) || fmt::format("{:.2f}", std::fabs(ratio * 100.0)) == "0.00") return 0;
    return ratio > 0 ? 1 : -1;
}

std::string format_return(double ratio, std::size_t width) {
    // Drops the minus sign of a tiny loss: -0.00004 would otherwise print as "-0.00%".
    if (shown_sign(ratio) == 0 && !std::isnan(ratio)) ratio = 0.0;
    return term::pad_left(fmt::format("{:+.2f}%", ratio * 100.0), width);
}

std::string format_age(std::chrono::steady_clock::duration age) {
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(age).count();
    if (s < 60) return fmt::format("{}s", std::max<std::int64_t>(s, 0));
    if (s < 3600) return fmt::format("{}m", s / 60);
    return fmt::format("{}h", s / 3600);
}

std::chrono::steady_clock::duration until_age_changes(std::chrono::steady_clock::duration age) {
    using namespace std::chrono_literals;
    if (age < 1s) return 1s - age;  // "0s" until then, however negative
    const std::chrono::steady_clock::duration step = age < 60s ? 1s : age < 3600s ? 60s : 3600s;
    // At an age of 75 s the text is "1m" and turns to "2m" in 60 - 15 = 45 s.
    return step - age % step;
}

std::string format_turnover(std::uint64_t amount) {
    if (amount == 0) return std::string(kDash);
    const double v = price_value(amount);
    if (v >= 1000000.0) return fmt::format("{:.1f}M", v / 1000000.0);
    if (v >= 1000.0) return fmt::format("{:.1f}K", v / 1000.0);
    return fmt::format("{:.0f}", v);
}

std::string group_thousands(std::size_t n) {
    std::string digits = fmt::format("{}", n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where a multiple of three digits remains: in "4000" before index 1.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace zx::tui
