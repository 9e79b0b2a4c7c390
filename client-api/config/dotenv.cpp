/*
 * Turns the bytes of `.env` files into environment variables for this process. Control starts in
 * load_dotenv_files, which reads each candidate file, passes the contents in precedence order to
 * select_assignments and sets what comes back. Each file's bytes are decoded to valid UTF-8 before
 * being split into lines, and the trimming helpers rely on that. Bad input never raises an error
 * here: undecodable bytes become replacement characters, and malformed lines and unreadable files
 * are dropped.
 */
#include "client-api/config/dotenv.hpp"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <system_error>

#include "client-api/config/settings_file.hpp"
#include "common/utf8.hpp"

namespace zx::api {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kPrefix = "ZENTRIVOX_";

// Each maximal invalid subpart becomes one U+FFFD, as the Unicode standard recommends.
std::string decode_utf8_lossy(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size();) {
        const utf8::Step st = utf8::step(in, i);
        if (st.valid) {
            out.append(in.substr(i, st.length));
        } else {
            out += kReplacement;
        }
        i += st.length;
    }
    return out;
}

// Works on 16-bit units; a byte left over at the end of an odd-length input becomes one
// replacement character.
std::string decode_utf16_lossy(std::string_view in, bool big_endian) {
    std::string out;
    out.reserve(in.size());
    const std::size_t units = in.size() / 2;
    auto unit = [&](std::size_t k) -> std::uint32_t {
        const auto a = static_cast<std::uint8_t>(in[2 * k]);
        const auto b = static_cast<std::uint8_t>(in[2 * k + 1]);
        return big_endian ? (std::uint32_t{a} << 8) | b : (std::uint32_t{b} << 8) | a;
    };
    for (std::size_t k = 0; k < units; ++k) {
        const std::uint32_t u = unit(k);
        // A high surrogate followed by a low one forms a single code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Without a partner only this unit is replaced,
        // and the next one is still decoded on its own.
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            const std::uint32_t v = unit(k + 1);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                utf8::append(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++k;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) {
            out += kReplacement;
        } else {
            utf8::append(out, u);
        }
    }
    if (in.size() % 2 != 0) out += kReplacement;
    return out;
}

bool is_dotenv_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

// Decodes the code point starting at `i` of valid UTF-8 and its length.
std::pair<std::uint32_t, std::size_t> code_point_at(std::string_view s, std::size_t i) {
    const auto b = static_cast<std::uint8_t>(s[i]);
    std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    // Clamping keeps the loop below inside the view if a sequence is cut short.
    if (i + len > s.size()) len = s.size() - i;
    std::uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1Fu) : len == 3 ? (b & 0x0Fu) : (b & 0x07u);
    for (std::size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<std::uint8_t>(s[i + k]) & 0x3Fu);
    return {cp, len};
}

std::string_view trim(std::string_view s) {
    while (!s.empty()) {
        auto [cp, len] = code_point_at(s, 0);
        if (!is_dotenv_white_space(cp)) break;
        s.remove_prefix(len);
    }
    while (!s.empty()) {
        // Steps back over continuation bytes to the lead byte, so a multi-byte space such as C2 A0
        // is decoded and removed whole.
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<std::uint8_t>(s[start]) & 0xC0) == 0x80)
            --start;
        auto [cp, len] = code_point_at(s, start);
        if (!is_dotenv_white_space(cp)) break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

// The prefix is case-sensitive, but lowercase letters are accepted after it. The check also keeps
// files from setting unrelated variables such as PATH.
bool valid_key(std::string_view key) {
    if (key.size() < kPrefix.size() || !key.starts_with(kPrefix)) return false;
    for (char c : key) {
        const bool ok =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::string decode_text(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return decode_utf8_lossy(bytes.substr(3));
    if (bytes.starts_with("\xFF\xFE")) return decode_utf16_lossy(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF")) return decode_utf16_lossy(bytes.substr(2), true);
    return decode_utf8_lossy(bytes);
}

bool is_valid_utf8(std::string_view bytes) {
    return utf8::is_valid(bytes);
}

std::vector<DotenvAssignment> parse_dotenv(std::string_view bytes) {
    const std::string text = decode_text(bytes);
    std::vector<DotenvAssignment> out;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);

        // Carriage return counts as white space, so this also strips the end of CRLF lines.
        line = trim(line);
        if (line.empty() || line.front() == '#') continue;
        if (line.starts_with("export ")) line.remove_prefix(7);
        // Splits at the first "=", so the value may contain more of them: ZENTRIVOX_A=b=c yields
        // "b=c".
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, eq));
        std::string_view value = trim(line.substr(eq + 1));
        if (!valid_key(key)) continue;
        // Removes one matching pair of quotes, without processing escapes. Trimming came first, so
        // spaces inside the quotes survive; the size test leaves a lone quote character as it is.
        if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                                  (value.front() == '\'' && value.back() == '\''))) {
            value = value.substr(1, value.size() - 2);
        }
        // The environment cannot hold a NUL; such a line is as malformed as one without "=".
        if (value.find('\0') != std::string_view::npos) continue;
        out.push_back({std::string(key), std::string(value)});
    }
    return out;
}

std::vector<fs::path> dotenv_candidates(const EnvLookup& env) {
    std::vector<fs::path> out;
    fs::path in_config_dir = config_dir(env) / ".env";
    std::error_code ec;
    // The error_code overload makes a failed check count as absent instead of throwing.
    if (fs::exists(in_config_dir, ec)) out.push_back(std::move(in_config_dir));
    // Both lookups may find the same file; the repeat adds nothing, since select_assignments skips
    // keys already taken.
    if (auto found = search_upward_from_cwd(".env", env)) out.push_back(std::move(*found));
    return out;
}

std::vector<DotenvAssignment> select_assignments(const std::vector<std::string>& files,
                                                 const EnvLookup& env) {
    std::vector<DotenvAssignment> out;
    std::set<std::string, std::less<>> taken;
    for (const auto& bytes : files) {
        for (auto& a : parse_dotenv(bytes)) {
            // Duplicates within one file follow the same rule: of ZENTRIVOX_A=1 and a later
            // ZENTRIVOX_A=2, only the first is kept.
            if (taken.contains(a.key) || env(a.key.c_str())) continue;
            // The key must be copied into the set before the assignment is moved from.
            taken.insert(a.key);
            out.push_back(std::move(a));
        }
    }
    return out;
}

void load_dotenv_files() {
    std::vector<std::string> files;
    for (const auto& path : dotenv_candidates(process_env)) {
        if (auto bytes = read_settings_file(path)) files.push_back(std::move(*bytes));
    }
    // Overwrite is 0, so setenv itself also leaves an existing variable alone. Changing the
    // environment while other threads read it is a data race, so run this before starting them.
    for (const auto& a : select_assignments(files, process_env)) {
        ::setenv(a.key.c_str(), a.value.c_str(), 0);
    }
}

}  // namespace zx::api
