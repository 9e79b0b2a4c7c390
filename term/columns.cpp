/*
 * Fits table columns and plain text into a limited number of terminal columns. The column fit
 * measures each column three ways (wanted, widest value, bare minimum), hides columns until the
 * minimums fit, then trims the rest in two passes. The two text functions stand apart from it and
 * walk their input grapheme by grapheme, so a cut never splits a character. Nothing here keeps
 * state between calls.
 */
#include "term/columns.hpp"

#include <algorithm>

namespace term {

std::vector<std::uint16_t> fit_columns(std::span<const ColumnSpec> specs,
                                       std::span<const std::uint16_t> widest,
                                       std::span<const std::uint8_t> hide_order, std::uint16_t room,
                                       std::uint16_t spacing) {
    const std::size_t n = specs.size();
    std::vector<std::uint32_t> want(n);
    std::vector<std::uint32_t> natural(n);
    std::vector<std::uint32_t> need(n);
    std::vector<bool> shown(n, true);
    for (std::size_t i = 0; i < n; ++i) {
        natural[i] = i < widest.size() ? widest[i] : 0;
        want[i] = std::max<std::uint32_t>(specs[i].width, natural[i]);
        // Either way this is at most natural[i], which the trimming below relies on.
        need[i] = specs[i].shrink_to > 0 ? std::min<std::uint32_t>(specs[i].shrink_to, natural[i])
                                         : natural[i];
    }
    // Hidden columns cost neither width nor a gap: three shown with spacing 1 add 2. Sums are
    // 32-bit, so 16-bit widths do not wrap when added.
    const auto total = [&](const std::vector<std::uint32_t>& sizes) {
        std::uint32_t sum = 0;
        std::uint32_t count = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!shown[i]) continue;
            sum += sizes[i];
            ++count;
        }
        return sum + (count > 0 ? (count - 1) * std::uint32_t{spacing} : 0);
    };

    // The total is taken again after each hiding, so no more columns go than necessary. An index
    // past the last column is ignored.
    for (const std::uint8_t victim : hide_order) {
        if (total(need) <= room) break;
        if (victim < n) shown[victim] = false;
    }

    std::vector<std::uint32_t> width = want;
    std::uint32_t excess = total(width) > room ? total(width) - room : 0;
    // Padding first, then text.
    for (const bool text : {false, true}) {
        for (std::size_t i = 0; i < n && excess > 0; ++i) {
            if (!shown[i]) continue;
            // With width 9, natural 6 and need 4, the first pass can take 3 and the second 2 more.
            const std::uint32_t floor = text ? need[i] : std::max(natural[i], need[i]);
            if (width[i] <= floor) continue;
            const std::uint32_t give = std::min(excess, width[i] - floor);
            width[i] -= give;
            excess -= give;
        }
    }
    // Room left over stays at the right: a wide panel keeps a row's name beside its figures.

    std::vector<std::uint16_t> out(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (shown[i])
            out[i] = static_cast<std::uint16_t>(std::min<std::uint32_t>(width[i], 0xFFFF));
    }
    return out;
}

std::string ellipsize(std::string_view s, std::uint16_t width) {
    if (display_width(s) <= width) return std::string(s);
    if (width == 0) return {};
    std::string out;
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const Grapheme g = next_grapheme(s, i);
        // The extra 1 keeps a column for the "…": "abcdef" in 4 becomes "abc…", and in 1 just "…".
        if (used + g.width + 1 > width) break;
        out.append(s.substr(start, i - start));
        used += g.width;
    }
    return out + "…";
}

std::vector<std::string> wrap_words(std::string_view s, std::uint16_t width) {
    std::vector<std::string> lines;
    if (width == 0) return lines;
    std::string line;
    std::size_t line_width = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        // One word and the spaces before it.
        std::size_t j = i;
        while (j < s.size() && s[j] == ' ')
            ++j;
        std::size_t k = j;
        while (k < s.size() && s[k] != ' ')
            ++k;
        const std::string_view spaces = s.substr(i, j - i);
        const std::string_view word = s.substr(j, k - j);
        const std::size_t w = display_width(word);
        // The spaces at a break are dropped: "ab cd" in 4 needs 2+1+2 = 5 and gives "ab" and "cd".
        // Spaces before the first word are dropped too, as neither branch appends them.
        if (!line.empty() && line_width + spaces.size() + w > width) {
            lines.push_back(std::move(line));
            // A moved-from string has an unspecified value, so it is cleared before reuse.
            line.clear();
            line_width = 0;
        } else if (!line.empty()) {
            line.append(spaces);
            line_width += spaces.size();
        }
        // A word wider than a whole line goes grapheme by grapheme.
        for (std::size_t g = 0; g < word.size();) {
            const std::size_t start = g;
            const Grapheme gr = next_grapheme(word, g);
            // "abcdefg" in 3 gives "abc", "def" and "g", and the next word may still join "g". The
            // check for an empty line keeps blank lines out of the result.
            if (line_width + gr.width > width && !line.empty()) {
                lines.push_back(std::move(line));
                line.clear();
                line_width = 0;
            }
            line.append(word.substr(start, g - start));
            line_width += gr.width;
        }
        i = k;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

}  // namespace term
