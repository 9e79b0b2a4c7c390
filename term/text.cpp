/*
 * Decodes UTF-8 strictly and measures text in the columns a terminal gives it. The scanning
 * functions hand decode an index that it moves forward by at least one byte, so their loops end on
 * any input. Grapheme breaks and most widths come from utf8proc, with shortcuts for ASCII and
 * plain symbols ahead of it. Widths count columns while the padding helpers count code points, so
 * the two differ for wide or combining text.
 */
#include "term/text.hpp"

#include <utf8proc.h>

#include <algorithm>

namespace term {

namespace {

constexpr char32_t replacement = 0xFFFD;

struct Decoded {
    char32_t cp;
    bool valid;
};

// Strict decoding: overlong forms, surrogates and values past U+10FFFF are invalid.
Decoded decode(std::string_view s, std::size_t& i) {
    // Needs i < s.size(); the index is not checked here.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return {b0, true};
    }
    std::size_t len = 0;
    char32_t cp = 0;
    // Smallest code point that needs this length; anything below is overlong, as C0 80 gives 0,
    // less than 0x80.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        ++i;
        return {replacement, false};
    }
    if (s.size() - i < len) {
        ++i;
        return {replacement, false};
    }
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        // Skipping only the lead byte keeps what follows a broken sequence: C3 41 yields U+FFFD,
        // then 'A'.
        if ((b & 0xC0) != 0x80) {
            ++i;
            return {replacement, false};
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return {replacement, false};
    }
    i += len;
    return {cp, true};
}

bool is_control(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

}  // namespace

char32_t next_char(std::string_view s, std::size_t& i) {
    return decode(s, i).cp;
}

int char_width(char32_t cp) {
    if (is_control(cp)) return 0;
    return std::clamp(utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp)), 0, 2);
}

Grapheme next_grapheme(std::string_view s, std::size_t& i) {
    const std::size_t start = i;
    // ASCII followed by ASCII (or the end) stands alone: nothing can join it.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80 && (i + 1 == s.size() || static_cast<unsigned char>(s[i + 1]) < 0x80)) {
        ++i;
        return {s.substr(start, 1), static_cast<std::uint8_t>(is_control(b0) ? 0 : 1), true};
    }
    if (const std::size_t n = plain_symbol_at(s, i)) {
        i += n;
        return {s.substr(start, n), 1, true};
    }
    const Decoded first = decode(s, i);
    if (!first.valid) return {s.substr(start, 1), 1, false};

    int width = char_width(first.cp);
    // Carries context from pair to pair, which rules such as the pairing of flag symbols need;
    // each grapheme starts again from 0.
    utf8proc_int32_t state = 0;
    char32_t prev = first.cp;
    while (i < s.size()) {
        std::size_t j = i;
        const Decoded d = decode(s, j);
        // i has not moved past the bad byte, so the next call returns it alone.
        if (!d.valid) break;
        if (utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(prev),
                                             static_cast<utf8proc_int32_t>(d.cp), &state))
            break;
        // The widest member counts, not the sum: 'e' with U+0301 is max(1, 0) = 1.
        width = std::max(width, char_width(d.cp));
        prev = d.cp;
        i = j;
    }
    if (is_control(first.cp)) width = 0;
    return {s.substr(start, i - start), static_cast<std::uint8_t>(width), true};
}

std::size_t display_width(std::string_view s) {
    std::size_t w = 0;
    for (std::size_t i = 0; i < s.size();) {
        // Most of what is measured is ASCII, and ASCII before ASCII is one grapheme each.
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80 && (i + 1 == s.size() || static_cast<unsigned char>(s[i + 1]) < 0x80)) {
            w += is_control(b) ? 0 : 1;
            ++i;
            continue;
        }
        if (const std::size_t n = plain_symbol_at(s, i)) {
            ++w;
            i += n;
            continue;
        }
        w += next_grapheme(s, i).width;
    }
    return w;
}

std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n)
        decode(s, i);
    return n;
}

std::string pad_right(std::string_view s, std::size_t chars) {
    std::string out(s);
    const std::size_t n = char_count(s);
    // The test also keeps the unsigned subtraction from wrapping; longer text comes back whole.
    if (n < chars) out.append(chars - n, ' ');
    return out;
}

std::string pad_left(std::string_view s, std::size_t chars) {
    const std::size_t n = char_count(s);
    std::string out;
    if (n < chars) out.assign(chars - n, ' ');
    out.append(s);
    return out;
}

std::string_view truncate_bytes(std::string_view s, std::size_t max_bytes) {
    if (s.size() <= max_bytes) return s;
    std::size_t end = 0;
    while (end < s.size()) {
        std::size_t next = end;
        decode(s, next);
        // "aé" is 3 bytes; with max_bytes 2 the é would end at 3, so only "a" is kept. Cuts fall
        // between code points, so a mark can be parted from its base.
        if (next > max_bytes) break;
        end = next;
    }
    return s.substr(0, end);
}

std::uint16_t align_offset(Alignment a, std::size_t width, std::uint16_t room) {
    // Must come before the subtraction, which would wrap. With room 10 and width 7 the slack is 3:
    // Center gives 1, leaving the odd column on the right.
    if (width >= room) return 0;
    const auto slack = static_cast<std::uint16_t>(room - width);
    switch (a) {
        case Alignment::Left:
            return 0;
        case Alignment::Center:
            return static_cast<std::uint16_t>(slack / 2);
        case Alignment::Right:
            return slack;
    }
    return 0;
}

// Spans are measured one by one, so graphemes do not join across a span boundary.
std::size_t Line::width() const {
    std::size_t w = 0;
    for (const auto& span : spans)
        w += display_width(span.content);
    return w;
}

}  // namespace term
