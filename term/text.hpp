#pragma once
// Styled text (spans, lines) and width helpers that count the way the terminal draws.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "term/style.hpp"

namespace term {

enum class Alignment : std::uint8_t { Left, Center, Right };

struct Span {
    std::string content;
    Style style{};

    Span() = default;
    Span(std::string c, Style s = {}) : content(std::move(c)), style(s) {}  // NOLINT
    Span(const char* c, Style s = {}) : content(c), style(s) {}             // NOLINT
};

struct Line {
    std::vector<Span> spans;
    Style style{};
    Alignment alignment = Alignment::Left;

    Line() = default;
    Line(std::vector<Span> s, Style st = {}) : spans(std::move(s)), style(st) {}  // NOLINT
    Line(Span s) { spans.push_back(std::move(s)); }                               // NOLINT
    Line(std::string s, Style st = {}) { spans.emplace_back(std::move(s), st); }  // NOLINT
    Line(const char* s, Style st = {}) { spans.emplace_back(s, st); }             // NOLINT

    Line&& aligned(Alignment a) && {
        alignment = a;
        return std::move(*this);
    }
    std::size_t width() const;  // display columns
};

using Text = std::vector<Line>;

// Columns to leave before content `width` columns wide so that it sits aligned
// in `room` columns (0 when it does not fit).
std::uint16_t align_offset(Alignment a, std::size_t width, std::uint16_t room);

// Display columns of a string as the terminal draws it (wide characters take 2,
// combining marks and control characters 0).
std::size_t display_width(std::string_view s);
// Display columns of one code point.
int char_width(char32_t cp);

// Code points in a UTF-8 string (invalid bytes count one each).
std::size_t char_count(std::string_view s);

// Padding by character count, the way format templates like "{:<22}" count.
std::string pad_right(std::string_view s, std::size_t chars);
std::string pad_left(std::string_view s, std::size_t chars);

// The longest prefix of at most `max_bytes` bytes that ends on a character boundary.
std::string_view truncate_bytes(std::string_view s, std::size_t max_bytes);

// One user-perceived character: a base with the marks that join it. `width` is
// the columns it takes (0 for control characters and stray marks); an invalid
// byte comes back alone with `valid` false and width 1.
struct Grapheme {
    std::string_view text;
    std::uint8_t width = 0;
    bool valid = true;
};
// The grapheme that starts at `s[i]`; advances `i` past it.
Grapheme next_grapheme(std::string_view s, std::size_t& i);

namespace detail {
// Box drawing and block elements (U+2500-U+259F) and braille (U+2800-U+28FF), as UTF-8 at
// `p`: E2 94 80 to E2 96 9F, E2 A0 80 to E2 A3 BF.
inline bool is_plain_symbol(const unsigned char* p, std::size_t left) {
    if (left < 3 || p[0] != 0xE2 || (p[2] & 0xC0) != 0x80) return false;
    return (p[1] >= 0x94 && p[1] <= 0x95) || (p[1] == 0x96 && p[2] <= 0x9F) ||
           (p[1] >= 0xA0 && p[1] <= 0xA3);
}
}  // namespace detail

// What borders, depth bars and charts are drawn with, thousands of cells a frame: box
// drawing, block elements and braille. Each is one column wide and of grapheme break class
// Other, so beside ASCII or another of them it is a grapheme by itself. Returns its length in
// bytes (3) when `s[i]` starts one that stands alone so, else 0: the general path then
// decides, with a library call per neighbour.
inline std::size_t plain_symbol_at(std::string_view s, std::size_t i) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
    const std::size_t left = s.size() - i;
    if (!detail::is_plain_symbol(p, left)) return 0;
    if (left == 3 || p[3] < 0x80 || detail::is_plain_symbol(p + 3, left - 3)) return 3;
    return 0;
}

// Decodes the UTF-8 character at `s[i]`; returns the code point (U+FFFD for an
// invalid sequence) and advances `i` past it (by one byte when invalid).
char32_t next_char(std::string_view s, std::size_t& i);

}  // namespace term
