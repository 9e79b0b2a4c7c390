/*
 * Turns user-supplied text into a runtime kind or id, and picks one runtime out of a discovered
 * list. Parsing a kind trims Unicode white space from both ends by decoding UTF-8 there, then
 * compares ASCII-folded text. Selection returns an id only when the choice is unambiguous;
 * otherwise its error prints the discovered list, so the user can name one. No state is kept
 * between calls.
 */
#include "client-api/session/selection.hpp"

#include <fmt/format.h>

namespace zx::api {
namespace {

// Decodes the UTF-8 sequence at `s[i]`; returns the code point and its length, or nothing
// when the bytes are not a well-formed sequence.
std::optional<std::pair<char32_t, std::size_t>> decode_utf8_at(std::string_view s, std::size_t i) {
    // The cast keeps bytes from 0x80 up from becoming negative where char is signed, which would
    // break the shifts and masks below.
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    std::size_t len = c < 0x80           ? 1
                      : (c >> 5) == 0x6  ? 2
                      : (c >> 4) == 0xe  ? 3
                      : (c >> 3) == 0x1e ? 4
                                         : 0;
    // Length 0 marks a byte that cannot start a sequence, such as a continuation byte. The second
    // test stops a sequence cut off by the end of the text from being read past it.
    if (len == 0 || i + len > s.size()) return std::nullopt;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1f) : len == 3 ? (c & 0x0f) : (c & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xc0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: E2 80 83 goes 0x2, 0x80, 0x2003.
        cp = (cp << 6) | (b(i + k) & 0x3f);
    }
    return std::pair{cp, len};
}

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000;
}

std::string_view trim_unicode(std::string_view s) {
    while (!s.empty()) {
        auto cp = decode_utf8_at(s, 0);
        if (!cp || !is_unicode_white_space(cp->first)) break;
        s.remove_prefix(cp->second);
    }
    while (!s.empty()) {
        // To find the last character, step back over at most three continuation bytes to its lead
        // byte.
        std::size_t start = s.size() - 1;
        while (start > 0 && s.size() - start < 4 &&
               (static_cast<unsigned char>(s[start]) & 0xc0) == 0x80) {
            --start;
        }
        auto cp = decode_utf8_at(s, start);
        // The decoded sequence must end exactly at the end of the text. For a space followed by a
        // stray 0x80, the space decodes with length 1 of 2 bytes, so trimming stops.
        if (!cp || start + cp->second != s.size() || !is_unicode_white_space(cp->first)) break;
        s.remove_suffix(cp->second);
    }
    return s;
}

}  // namespace

Result<RuntimeKind> parse_runtime_kind(std::string_view text) {
    std::string folded(trim_unicode(text));
    for (auto& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (folded == "exchange") return RuntimeKind::Exchange;
    if (folded == "arena") return RuntimeKind::Arena;
    return fail(fmt::format(R"(runtime kind must be "exchange" or "arena", got {})", text));
}

Result<std::uint64_t> parse_runtime_id(std::string_view text) {
    if (text.empty()) return fail("cannot parse integer from empty string");
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return fail("invalid digit found in string");
    std::uint64_t v = 0;
    // Overflow is only remembered, so that an invalid character later in the text is reported in
    // preference to it.
    bool overflow = false;
    for (char c : text) {
        if (c < '0' || c > '9') return fail("invalid digit found in string");
        auto d = static_cast<std::uint64_t>(c - '0');
        // Tests v * 10 + d > UINT64_MAX without computing it: with v = 1844674407370955161, d = 5
        // still fits and d = 6 does not.
        if (v > (UINT64_MAX - d) / 10) overflow = true;
        v = v * 10 + d;
    }
    if (overflow) return fail("number too large to fit in target type");
    if (v == 0) return fail("number would be zero for non-zero type");
    return v;
}

std::string runtime_list_text(const std::vector<DiscoveredRuntime>& list) {
    std::string out;
    for (const auto& r : list) {
        if (!out.empty()) out += ", ";
        out += fmt::format("{} {}", r.runtime_id, kind_text(r.kind));
    }
    return out;
}

Result<std::uint64_t> select_runtime(const std::vector<DiscoveredRuntime>& list,
                                     std::optional<RuntimeKind> kind) {
    // `found` receives the last match, so it is meaningful only when the count is 1.
    auto count_of = [&](RuntimeKind k, std::uint64_t* found) {
        std::size_t n = 0;
        for (const auto& r : list) {
            if (r.kind == k) {
                ++n;
                *found = r.runtime_id;
            }
        }
        return n;
    };
    std::uint64_t found = 0;
    if (kind) {
        auto name = kind_text(*kind);
        auto n = count_of(*kind, &found);
        if (n == 1) return found;
        if (n == 0) {
            return fail(fmt::format("no {} runtime is available here (discovered: {})", name,
                                    runtime_list_text(list)));
        }
        return fail(
            fmt::format("several {} runtimes discovered: {}; select a runtime_id explicitly", name,
                        runtime_list_text(list)));
    }
    if (list.size() == 1) return list.front().runtime_id;
    // "1 exchange, 2 arena" gives 1, while two exchanges, or several arenas alone, are refused.
    if (count_of(RuntimeKind::Exchange, &found) == 1) return found;
    return fail(fmt::format(
        R"({} runtimes discovered: {}; select one with runtime="exchange"/runtime="arena" or ZENTRIVOX_RUNTIME_ID)",
        list.size(), runtime_list_text(list)));
}

}  // namespace zx::api
