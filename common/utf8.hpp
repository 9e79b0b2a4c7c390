#pragma once
// Walking UTF-8 the way the Unicode standard draws the line between well-formed sequences and
// the ill-formed bytes between them.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zx::utf8 {

struct Step {
    char32_t cp = 0;         // the character, when valid
    std::size_t length = 1;  // bytes taken, at least one
    bool valid = false;
};

// The sequence that starts at s[i] (i < s.size()): a well-formed character, or the maximal
// ill-formed subpart that a lossy decoder replaces by one U+FFFD. Overlong forms, surrogates
// and values past U+10FFFF are ill-formed.
constexpr Step step(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b = byte(i);
    if (b < 0x80) return {b, 1, true};
    std::size_t need = 0;
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    char32_t cp = 0;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1, cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2, cp = b & 0x0Fu;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3, cp = b & 0x07u;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return {};
    }
    std::size_t j = i + 1;
    for (std::size_t k = 0; k < need; ++k, ++j) {
        // Only the second byte has a narrowed range; later ones are plain continuations.
        const std::uint8_t min = k == 0 ? lo : 0x80;
        const std::uint8_t max = k == 0 ? hi : 0xBF;
        if (j >= s.size() || byte(j) < min || byte(j) > max) return {0, j - i, false};
        cp = (cp << 6) | (byte(j) & 0x3Fu);
    }
    return {cp, j - i, true};
}

constexpr bool is_valid(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const Step st = step(s, i);
        if (!st.valid) return false;
        i += st.length;
    }
    return true;
}

// Appends `cp` (at most U+10FFFF; surrogates are the caller's business) as UTF-8.
inline void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp <= 0x10FFFF) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Bytes `cp` takes in UTF-8 (0 past U+10FFFF).
constexpr std::size_t encoded_length(char32_t cp) {
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : cp <= 0x10FFFF ? 4 : 0;
}

// Removes the last character (its continuation bytes with it); nothing on an empty string.
inline void pop_back(std::string& s) {
    if (s.empty()) return;
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        --i;
    s.erase(i);
}

}  // namespace zx::utf8
