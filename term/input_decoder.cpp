/*
 * Turns raw terminal bytes into key, mouse, focus and paste events, with state that survives
 * sequences split between reads. feed() appends to buf_ and runs decode(), which picks a handler
 * by state: paste text, the rest of an over-long CSI, or a fresh character or escape sequence.
 * Handlers look at a view of buf_, report how many bytes they used and queue results in events_
 * for next(). A prefix such as a lone ESC stays ambiguous until silence settles it, so the caller
 * waits quiet_wait_ms() after the last byte and then calls flush().
 */
#include "term/input_decoder.hpp"

#include <array>
#include <cstdint>

namespace term {

namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kPasteEnd = "\x1b[201~";
// Stands in for each ill-formed or cut-off UTF-8 run, so bad input gives one key instead of
// vanishing.
constexpr char32_t kReplacement = 0xFFFD;

KeyEvent key(KeyCode code, std::uint8_t mods = keymod::none, char32_t ch = 0) {
    return KeyEvent{code, ch, mods, KeyKind::Press};
}

KeyEvent char_key(char32_t ch, std::uint8_t mods = keymod::none) {
    // A plain byte carries no modifier, so shift is inferred for ASCII capitals alone; ch keeps
    // its case, so 'A' is U'A' with shift.
    if (ch >= U'A' && ch <= U'Z') mods |= keymod::shift;
    return key(KeyCode::Char, mods, ch);
}

// Keys sent as a single C0 byte (or DEL).
KeyEvent control_key(unsigned char b) {
    // Tab, Enter and Backspace must be picked out before the Ctrl+letter rule, or 0x09 would come
    // out as Ctrl+i. ESC (0x1b) does not get here, since decode_one() takes it first.
    switch (b) {
        case 0x00:
            return key(KeyCode::Char, keymod::control, U' ');
        case 0x09:
            return key(KeyCode::Tab);
        case 0x0a:
        case 0x0d:
            return key(KeyCode::Enter);
        case 0x08:
        case 0x7f:
            return key(KeyCode::Backspace);
        default:
            break;
    }
    // Ctrl+letter is the letter's position in the alphabet: 0x03 + 0x60 = 0x63, 'c' with control.
    if (b <= 0x1a) return key(KeyCode::Char, keymod::control, char32_t{b} + 0x60);
    // 0x1c-0x1f: Ctrl+\ ] ^ _
    return key(KeyCode::Char, keymod::control, char32_t{b} + 0x40);
}

enum class Utf8 { Ok, Incomplete, Invalid };

// Decodes one UTF-8 character from the start of `in`. On Invalid, `len` is the
// length of the maximal ill-formed prefix (at least 1), replaced as one unit.
Utf8 decode_utf8(std::string_view in, char32_t& cp, std::size_t& len) {
    // `in` must not be empty. Example: E2 82 AC starts with cp = 2, becomes 0x82, then 0x20AC,
    // with len 3. On any result but Ok, cp is unset or half built.
    const auto b0 = static_cast<unsigned char>(in[0]);
    std::size_t need = 0;
    // Bounds for the next continuation byte. Lead bytes narrow them for the second byte only; the
    // loop widens them again after it.
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // overlong
        if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // beyond U+10FFFF
    } else {
        // Stray continuation bytes, C0, C1 and F5-FF cannot start a character.
        len = 1;
        return Utf8::Invalid;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        // What came so far is well formed, so more bytes may complete it; len covers it all in
        // case the caller has to give up waiting.
        if (i >= in.size()) {
            len = i;
            return Utf8::Incomplete;
        }
        const auto b = static_cast<unsigned char>(in[i]);
        if (b < lo || b > hi) {
            // The offending byte is left out: E2 82 41 gives len 2, and the 'A' is then decoded as
            // its own key.
            len = i;
            return Utf8::Invalid;
        }
        lo = 0x80;
        hi = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    len = need + 1;
    return Utf8::Ok;
}

// The parameter is one more than a bit sum: 5 gives bits 4, control; 6 gives bits 5, shift and
// control. An absent parameter arrives as 0 and means no modifiers.
std::uint8_t xterm_modifiers(std::uint32_t param) {
    if (param < 1) return keymod::none;
    const std::uint32_t bits = param - 1;
    std::uint8_t m = keymod::none;
    if (bits & 1) m |= keymod::shift;
    if (bits & 2) m |= keymod::alt;
    if (bits & 4) m |= keymod::control;
    return m;
}

// The numeric fields of a CSI parameter string: "1;5" → {1, 5}. Sub-parameters
// after ':' are ignored. Fails on anything but digits and separators, on too
// many fields and on values above 65535.
struct Params {
    std::array<std::uint32_t, 8> v{};
    std::size_t count = 0;

    // An absent field reads as 0, the same as an empty one.
    std::uint32_t get(std::size_t i) const { return i < count ? v[i] : 0; }
};

bool parse_params(std::string_view s, Params& p) {
    if (s.empty()) return true;
    std::uint32_t cur = 0;
    bool in_sub = false;
    // A non-empty string has at least one field, and each ';' opens another, so ";5" gives {0, 5}.
    p.count = 1;
    for (const char c : s) {
        if (c == ';') {
            if (p.count == p.v.size()) return false;
            p.v[p.count - 1] = cur;
            cur = 0;
            in_sub = false;
            ++p.count;
        } else if (c == ':') {
            in_sub = true;
        } else if (c >= '0' && c <= '9') {
            if (in_sub) continue;
            cur = cur * 10 + static_cast<std::uint32_t>(c - '0');
            // Checked after every digit, so cur cannot overflow, and the casts to 16 bits in
            // decode_csi() lose nothing.
            if (cur > 0xFFFF) return false;
        } else {
            return false;
        }
    }
    p.v[p.count - 1] = cur;
    return true;
}

// Handles the n of "ESC[n~". The function key numbers have gaps at 16 and 22, hence the three
// offsets below: 15 is F5, 17 is F6, 23 is F11.
std::optional<KeyEvent> tilde_key(std::uint32_t n, std::uint8_t mods) {
    switch (n) {
        case 1:
        case 7:
            return key(KeyCode::Home, mods);
        case 2:
            return key(KeyCode::Insert, mods);
        case 3:
            return key(KeyCode::Delete, mods);
        case 4:
        case 8:
            return key(KeyCode::End, mods);
        case 5:
            return key(KeyCode::PageUp, mods);
        case 6:
            return key(KeyCode::PageDown, mods);
        default:
            break;
    }
    if (n >= 11 && n <= 15) return key(KeyCode::F, mods, n - 10);  // F1-F5
    if (n >= 17 && n <= 21) return key(KeyCode::F, mods, n - 11);  // F6-F10
    if (n >= 23 && n <= 24) return key(KeyCode::F, mods, n - 12);  // F11-F12
    return std::nullopt;
}

// Final bytes shared by CSI and SS3: arrows, Home/End, F1-F4.
std::optional<KeyEvent> letter_key(char f, std::uint8_t mods) {
    switch (f) {
        case 'A':
            return key(KeyCode::Up, mods);
        case 'B':
            return key(KeyCode::Down, mods);
        case 'C':
            return key(KeyCode::Right, mods);
        case 'D':
            return key(KeyCode::Left, mods);
        case 'H':
            return key(KeyCode::Home, mods);
        case 'F':
            return key(KeyCode::End, mods);
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            return key(KeyCode::F, mods, static_cast<char32_t>(f - 'P' + 1));
        default:
            return std::nullopt;
    }
}

bool is_param_byte(unsigned char b) {
    return b >= 0x30 && b <= 0x3F;
}
bool is_intermediate_byte(unsigned char b) {
    return b >= 0x20 && b <= 0x2F;
}
bool is_final_byte(unsigned char b) {
    return b >= 0x40 && b <= 0x7E;
}

}  // namespace

void InputDecoder::feed(std::string_view bytes) {
    buf_.append(bytes);
    decode(false);
}

std::optional<Event> InputDecoder::next() {
    if (events_.empty()) return std::nullopt;
    Event e = std::move(events_.front());
    events_.pop_front();
    return e;
}

std::optional<int> InputDecoder::quiet_wait_ms() const {
    // Order matters: an open paste may hold back a possible start of its end marker in buf_, and
    // that must wait the paste's time, not the shorter escape time.
    if (in_paste_) return paste_quiet_ms;
    if (!buf_.empty()) return escape_wait_ms;
    if (after_paste_) return paste_burst_ms;
    return std::nullopt;
}

void InputDecoder::flush() {
    if (in_paste_) {
        // The end marker never came: what came is the paste, and what follows is keys again
        // (not marked: they come after a pause, typed).
        append_paste(buf_);
        buf_.clear();
        end_paste();
        after_paste_ = false;
        return;
    }
    // Nothing more came: a sequence cut short stays cut short.
    skipping_csi_ = false;
    // Runs while after_paste_ is still set, so keys settled here that followed a paste are marked
    // with_paste.
    decode(true);
    after_paste_ = false;
}

void InputDecoder::decode(bool final) {
    std::size_t pos = 0;
    while (pos < buf_.size()) {
        // The view points into buf_, so no handler may change buf_; used bytes are erased once,
        // after the loop.
        const std::string_view in(buf_.data() + pos, buf_.size() - pos);
        std::size_t used = 0;
        Step step = Step::Done;
        if (in_paste_) {
            step = decode_paste(in, used);
        } else if (skipping_csi_) {
            const auto b = static_cast<unsigned char>(in[0]);
            // A final byte ends the skipping and is swallowed with the sequence. Any other byte
            // that cannot belong to it, such as a new ESC, ends the skipping unused and is decoded
            // normally on the next turn.
            if (!is_param_byte(b) && !is_intermediate_byte(b)) skipping_csi_ = false;
            used = (is_param_byte(b) || is_intermediate_byte(b) || is_final_byte(b)) ? 1 : 0;
        } else {
            step = decode_one(in, used, final);
        }
        // Advance before the break: decode_paste() can use text and still ask for more.
        pos += used;
        if (step == Step::NeedMore) break;
    }
    buf_.erase(0, pos);
}

InputDecoder::Step InputDecoder::decode_one(std::string_view in, std::size_t& used, bool final) {
    const auto b = static_cast<unsigned char>(in[0]);
    if (b == kEsc) return decode_escape(in, used, final);
    if (b < 0x20 || b == 0x7f) {
        push_key(control_key(b));
        used = 1;
        return Step::Done;
    }
    if (b < 0x80) {
        push_key(char_key(b));
        used = 1;
        return Step::Done;
    }
    char32_t cp = 0;
    std::size_t len = 0;
    switch (decode_utf8(in, cp, len)) {
        case Utf8::Ok:
            push_key(char_key(cp));
            break;
        case Utf8::Incomplete:
            if (!final) return Step::NeedMore;
            push_key(char_key(kReplacement));
            break;
        case Utf8::Invalid:
            push_key(char_key(kReplacement));
            break;
    }
    used = len;
    return Step::Done;
}

InputDecoder::Step InputDecoder::decode_escape(std::string_view in, std::size_t& used, bool final) {
    if (in.size() == 1) {
        if (!final) return Step::NeedMore;
        push_key(key(KeyCode::Esc));
        used = 1;
        return Step::Done;
    }
    const char c = in[1];
    if (c == '[') {
        // With only "ESC[" and then silence, it was Alt+[ typed by hand. Longer unfinished
        // sequences are dropped in decode_csi().
        if (in.size() == 2 && final) {
            push_key(char_key(U'[', keymod::alt));
            used = 2;
            return Step::Done;
        }
        return decode_csi(in, used, final);
    }
    if (c == 'O') {
        if (in.size() == 2) {
            if (!final) return Step::NeedMore;
            push_key(char_key(U'O', keymod::alt));
            used = 2;
            return Step::Done;
        }
        const auto f = static_cast<unsigned char>(in[2]);
        if (!is_final_byte(f)) {
            // Not SS3 after all: Alt+O, then whatever follows on its own.
            push_key(char_key(U'O', keymod::alt));
            used = 2;
            return Step::Done;
        }
        // An unknown letter gives no event, but its three bytes are still used up.
        if (auto k = letter_key(static_cast<char>(f), keymod::none)) push_key(*k);
        used = 3;
        return Step::Done;
    }
    // Only the first ESC is used, so the second can start a sequence: ESC ESC [ A gives Esc, then
    // Up. It also keeps the decode_one() call below from recursing back here.
    if (c == kEsc) {
        push_key(key(KeyCode::Esc));
        used = 1;
        return Step::Done;
    }
    // ESC before an ordinary character means Alt. The character is decoded by itself and its event
    // amended afterwards: ESC C3 A9 queues é, adds alt and uses 1 + 2 bytes.
    const std::size_t before = events_.size();
    std::size_t rest = 0;
    if (decode_one(in.substr(1), rest, final) == Step::NeedMore) return Step::NeedMore;
    if (events_.size() > before) {
        if (auto* k = std::get_if<KeyEvent>(&events_.back())) k->modifiers |= keymod::alt;
    }
    used = 1 + rest;
    return Step::Done;
}

InputDecoder::Step InputDecoder::decode_csi(std::string_view in, std::size_t& used, bool final) {
    std::size_t i = 2;
    for (; i < in.size(); ++i) {
        const auto b = static_cast<unsigned char>(in[i]);
        if (is_final_byte(b)) break;
        if (!is_param_byte(b) && !is_intermediate_byte(b)) {
            used = i;  // malformed: drop what was read, keep the stray byte
            return Step::Done;
        }
        // The final byte is tested first, so a sequence of exactly max_sequence bytes still
        // decodes. Without one by then, these bytes are dropped and decode() discards the rest as
        // it comes.
        if (i + 1 >= max_sequence) {
            skipping_csi_ = true;
            used = i + 1;
            return Step::Done;
        }
    }
    if (i == in.size()) {
        if (!final) return Step::NeedMore;
        used = in.size();
        return Step::Done;
    }
    // From here the whole sequence is used, recognized or not, so an unknown one is not typed into
    // the program as text.
    used = i + 1;
    const char f = in[i];
    std::string_view params = in.substr(2, i - 2);

    if (!params.empty() && params.front() == '<') {
        Params p;
        // Coordinates are sent 1-based: "ESC[<0;12;5M" becomes button 0, x 11, y 4, pressed. Zero
        // is refused because subtracting 1 would wrap.
        if ((f == 'M' || f == 'm') && parse_params(params.substr(1), p) && p.count == 3 &&
            p.v[1] >= 1 && p.v[2] >= 1) {
            events_.emplace_back(MouseEvent{static_cast<std::uint16_t>(p.v[0]),
                                            static_cast<std::uint16_t>(p.v[1] - 1),
                                            static_cast<std::uint16_t>(p.v[2] - 1), f == 'M'});
        }
        return Step::Done;
    }
    Params p;
    if (!parse_params(params, p)) return Step::Done;  // private markers, intermediates
    const std::uint8_t mods = xterm_modifiers(p.get(1));

    if (f == '~') {
        const std::uint32_t n = p.get(0);
        // Only the state changes here; decode() hands the bytes after the marker to decode_paste()
        // on its next turn.
        if (n == 200) {
            in_paste_ = true;
            paste_cut_ = false;
            paste_.clear();
        } else if (auto k = tilde_key(n, mods)) {
            push_key(*k);
        }
        return Step::Done;
    }
    if ((f == 'I' || f == 'O') && params.empty()) {
        events_.emplace_back(FocusEvent{f == 'I'});
        return Step::Done;
    }
    if (f == 'Z') {
        push_key(key(KeyCode::BackTab, mods | keymod::shift));
        return Step::Done;
    }
    if (auto k = letter_key(f, mods)) push_key(*k);
    return Step::Done;
}

void InputDecoder::append_paste(std::string_view s) {
    // Cannot wrap, because paste_ never grows past max_paste. Text beyond the limit is discarded
    // while the search for the end marker goes on.
    const std::size_t room = max_paste - paste_.size();
    if (s.size() > room) {
        paste_cut_ = true;
        s = s.substr(0, room);
    }
    paste_.append(s);
}

void InputDecoder::end_paste() {
    events_.emplace_back(PasteEvent{std::move(paste_), paste_cut_});
    // A moved-from string has unspecified content, so it is cleared explicitly.
    paste_.clear();
    in_paste_ = false;
    paste_cut_ = false;
}

InputDecoder::Step InputDecoder::decode_paste(std::string_view in, std::size_t& used) {
    const std::size_t end = in.find(kPasteEnd);
    if (end == std::string_view::npos) {
        // Keep a tail that may be the start of a split end marker.
        const std::size_t keep = std::min(in.size(), kPasteEnd.size() - 1);
        append_paste(in.substr(0, in.size() - keep));
        used = in.size() - keep;
        return Step::NeedMore;
    }
    append_paste(in.substr(0, end));
    end_paste();
    // Set here and not in end_paste(), because a paste that flush() ends by silence has no burst
    // behind it.
    after_paste_ = true;
    used = end + kPasteEnd.size();
    return Step::Done;
}

}  // namespace term
