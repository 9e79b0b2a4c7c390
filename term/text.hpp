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

// Decodes the UTF-8 character at `s[i]`; returns the code point (U+FFFD for an
// invalid sequence) and advances `i` past it (by one byte when invalid).
char32_t next_char(std::string_view s, std::size_t& i);

}  // namespace term
