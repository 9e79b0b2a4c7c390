#include "client-tui/ui/format.hpp"

#include <fmt/format.h>

#include "term/text.hpp"

namespace zx::tui {

std::string format_price(double value) {
    std::string s = fmt::format("{:.4f}", value);
    if (s.find('.') == std::string::npos) return s;  // inf, nan
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.') return fmt::format("{:.2f}", value);
    return s;
}

std::string format_return(double ratio, std::size_t width) {
    return term::pad_left(fmt::format("{:+.2f}%", ratio * 100.0), width);
}

std::string format_turnover(std::uint64_t amount) {
    if (amount == 0) return std::string(kDash);
    const double v = price_value(amount);
    if (v >= 1000000.0) return fmt::format("{:.1f}M", v / 1000000.0);
    if (v >= 1000.0) return fmt::format("{:.1f}K", v / 1000.0);
    return fmt::format("{:.0f}", v);
}

}  // namespace zx::tui
