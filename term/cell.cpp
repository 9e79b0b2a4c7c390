#include "term/cell.hpp"

namespace term {

void Cell::set_symbol(std::string_view s, std::uint8_t display_width) {
    // Cut short, a cluster would keep part of its marks or a dangling joiner.
    const std::string_view kept = s.size() <= max_symbol ? s : "\xEF\xBF\xBD";
    // Bytes past the symbol stay zero so equal cells compare equal as memory.
    std::memset(symbol, 0, max_symbol);
    if (!kept.empty()) std::memcpy(symbol, kept.data(), kept.size());
    symbol_len = static_cast<std::uint8_t>(kept.size());
    width = display_width;
}

}  // namespace term
