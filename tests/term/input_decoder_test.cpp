/*
 * Checks that InputDecoder turns terminal input bytes into the right events however the reads
 * happen to be cut. One table of byte strings and expected events is run whole, byte by byte and
 * split at each inner offset, through a helper that feeds the chunks, drains the events and
 * flushes at the end. The remaining tests cover what depends on timing and size: when a flush
 * settles unfinished input, how long a caller should wait before flushing, and what becomes of
 * pastes and sequences beyond their limits.
 */
#include "term/input_decoder.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace term {

// Readable failure output for events.
void PrintTo(const Event& e, std::ostream* os) {
    // The visitor chooses its branch by the type held. The final else takes whatever is not named
    // above and prints mouse fields, so a new event type without those fields will not compile
    // until it has its own branch.
    std::visit(
        [os](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            // Codes and modifiers are cast to int so that small integer types print as numbers,
            // not characters. The switch to hex for the character is undone at once, because the
            // stream keeps its base for later output.
            if constexpr (std::is_same_v<T, KeyEvent>) {
                *os << "Key{code=" << int(v.code) << " ch=U+" << std::hex << std::uint32_t(v.ch)
                    << std::dec << " mods=" << int(v.modifiers)
                    << (v.with_paste ? " with_paste" : "") << "}";
            } else if constexpr (std::is_same_v<T, ResizeEvent>) {
                *os << "Resize{" << v.width << "x" << v.height << "}";
            } else if constexpr (std::is_same_v<T, FocusEvent>) {
                *os << "Focus{" << v.gained << "}";
            } else if constexpr (std::is_same_v<T, PasteEvent>) {
                *os << "Paste{" << ::testing::PrintToString(v.text) << (v.cut ? " cut" : "") << "}";
            } else if constexpr (std::is_same_v<T, ResumeEvent>) {
                *os << "Resume{}";
            } else if constexpr (std::is_same_v<T, WakeEvent>) {
                *os << "Wake{}";
            } else if constexpr (std::is_same_v<T, SignalEvent>) {
                *os << "Signal{" << v.signal << "}";
            } else {
                *os << "Mouse{b=" << v.button << " x=" << v.x << " y=" << v.y
                    << " pressed=" << v.pressed << "}";
            }
        },
        e);
}

namespace {

using namespace std::string_literals;

// One-letter names keep the table rows short; they are combined with |, as in C | S.
constexpr std::uint8_t S = keymod::shift;
constexpr std::uint8_t C = keymod::control;
constexpr std::uint8_t A = keymod::alt;

Event k(KeyCode code, std::uint8_t mods = 0) {
    return KeyEvent{code, 0, mods, KeyKind::Press};
}
// Shift is not derived from the character: an expected upper-case letter has to be given S
// explicitly.
Event ch(char32_t c, std::uint8_t mods = 0) {
    return KeyEvent{KeyCode::Char, c, mods, KeyKind::Press};
}
// A key that came right behind a paste's end.
Event pasted(Event e) {
    // Accepts key events only; std::get throws if the event holds another type.
    std::get<KeyEvent>(e).with_paste = true;
    return e;
}
// The function key's number travels in the character field, so F5 is KeyCode::F with the value 5,
// not the digit '5'.
Event fn(char32_t n, std::uint8_t mods = 0) {
    return KeyEvent{KeyCode::F, n, mods, KeyKind::Press};
}

// Takes events until next() has none ready. Bytes of an unfinished sequence stay in the decoder,
// so draining between two chunks does not break a sequence in half.
std::vector<Event> drain(InputDecoder& d) {
    std::vector<Event> out;
    while (auto e = d.next())
        out.push_back(*e);
    return out;
}

// Feeds `chunks` in order, then flushes as a caller does once input goes quiet.
std::vector<Event> decode(const std::vector<std::string>& chunks) {
    // A new decoder for each call keeps a leftover sequence or paste from reaching the next case.
    InputDecoder d;
    std::vector<Event> out;
    for (const auto& c : chunks) {
        d.feed(c);
        for (auto& e : drain(d))
            out.push_back(std::move(e));
    }
    // Settles what is still open once the last chunk is in: a lone ESC becomes the Esc key, ESC [
    // becomes Alt with '[', and an unfinished CSI sequence with parameters is dropped.
    d.flush();
    for (auto& e : drain(d))
        out.push_back(std::move(e));
    return out;
}

// The same row serves the whole, byte-wise and split tests, so its expected events must not depend
// on where the input is cut.
struct Case {
    const char* name;
    // A std::string and not a C string, because the Ctrl+Space row is a single NUL byte; its
    // literal needs the s suffix, or the string would end up empty.
    std::string bytes;
    // For invalid UTF-8 the number of replacement characters matters. The overlong pair and the
    // surrogate give one U+FFFD per byte, while the first two bytes of a valid three-byte
    // character, cut off by the end of input, give one between them.
    std::vector<Event> expected;
};

// Modifier parameters are 1 plus a sum of shift 1, alt 2 and control 4: 6 is 1 + 1 + 4, control
// with shift, and 8 is all three. Mouse positions arrive counted from 1 and are stored from 0, so
// 10;5 becomes x 9, y 4, and a column of 0 makes the report malformed.
const std::vector<Case>& cases() {
    // Many rows for unknown or malformed sequences end in x, and the expected ch('x') shows that
    // the decoder dropped exactly the sequence and took up reading at the next byte. A control
    // byte or ESC inside a CSI sequence abandons that sequence but is itself still decoded, as the
    // Ctrl+C and Down rows show.
    static const std::vector<Case> table = {
        // Plain characters and single-byte keys.
        {"letter", "a", {ch('a')}},
        {"upper case carries shift", "A", {ch('A', S)}},
        {"several", "ab 1", {ch('a'), ch('b'), ch(' '), ch('1')}},
        {"enter cr", "\r", {k(KeyCode::Enter)}},
        {"enter lf", "\n", {k(KeyCode::Enter)}},
        {"tab", "\t", {k(KeyCode::Tab)}},
        {"backspace del", "\x7f", {k(KeyCode::Backspace)}},
        {"backspace bs", "\x08", {k(KeyCode::Backspace)}},
        {"ctrl a", "\x01", {ch('a', C)}},
        {"ctrl c", "\x03", {ch('c', C)}},
        {"ctrl z", "\x1a", {ch('z', C)}},
        {"ctrl space", "\0"s, {ch(' ', C)}},
        {"ctrl backslash", "\x1c", {ch('\\', C)}},
        {"lone esc", "\x1b", {k(KeyCode::Esc)}},
        {"esc esc", "\x1b\x1b", {k(KeyCode::Esc), k(KeyCode::Esc)}},
        // UTF-8, valid and not.
        {"two-byte", "\xc3\xa9", {ch(U'é')}},
        {"three-byte", "\xe2\x82\xac", {ch(U'€')}},
        {"four-byte", "\xf0\x9f\x98\x80", {ch(U'\U0001F600')}},
        {"stray continuation", "\x80x", {ch(0xFFFD), ch('x')}},
        {"invalid lead", "\xffx", {ch(0xFFFD), ch('x')}},
        {"broken sequence keeps next", "\xc3(", {ch(0xFFFD), ch('(')}},
        {"truncated at end", "\xe2\x82", {ch(0xFFFD)}},
        {"overlong", "\xc0\xaf", {ch(0xFFFD), ch(0xFFFD)}},
        {"surrogate", "\xed\xa0\x80", {ch(0xFFFD), ch(0xFFFD), ch(0xFFFD)}},
        {"above U+10FFFF", "\xf4\x90\x80\x80", {ch(0xFFFD), ch(0xFFFD), ch(0xFFFD), ch(0xFFFD)}},
        // Alt: ESC before a key.
        {"alt letter", "\x1bx", {ch('x', A)}},
        {"alt upper", "\x1bX", {ch('X', A | S)}},
        {"alt backspace", "\x1b\x7f", {k(KeyCode::Backspace, A)}},
        {"ctrl alt", "\x1b\x03", {ch('c', C | A)}},
        {"alt utf8", "\x1b\xc3\xa9", {ch(U'é', A)}},
        {"alt bracket", "\x1b[", {ch('[', A)}},
        {"alt O", "\x1bO", {ch('O', A | S)}},
        // Cursor and editing keys.
        {"up", "\x1b[A", {k(KeyCode::Up)}},
        {"down", "\x1b[B", {k(KeyCode::Down)}},
        {"right", "\x1b[C", {k(KeyCode::Right)}},
        {"left", "\x1b[D", {k(KeyCode::Left)}},
        {"ss3 up", "\x1bOA", {k(KeyCode::Up)}},
        {"ss3 left", "\x1bOD", {k(KeyCode::Left)}},
        {"home csi", "\x1b[H", {k(KeyCode::Home)}},
        {"end csi", "\x1b[F", {k(KeyCode::End)}},
        {"home ss3", "\x1bOH", {k(KeyCode::Home)}},
        {"end ss3", "\x1bOF", {k(KeyCode::End)}},
        {"home 1~", "\x1b[1~", {k(KeyCode::Home)}},
        {"home 7~", "\x1b[7~", {k(KeyCode::Home)}},
        {"end 4~", "\x1b[4~", {k(KeyCode::End)}},
        {"end 8~", "\x1b[8~", {k(KeyCode::End)}},
        {"insert", "\x1b[2~", {k(KeyCode::Insert)}},
        {"delete", "\x1b[3~", {k(KeyCode::Delete)}},
        {"page up", "\x1b[5~", {k(KeyCode::PageUp)}},
        {"page down", "\x1b[6~", {k(KeyCode::PageDown)}},
        {"back-tab", "\x1b[Z", {k(KeyCode::BackTab, S)}},
        // Function keys.
        {"f1 ss3", "\x1bOP", {fn(1)}},
        {"f4 ss3", "\x1bOS", {fn(4)}},
        {"f1 csi", "\x1b[P", {fn(1)}},
        {"f5", "\x1b[15~", {fn(5)}},
        {"f6", "\x1b[17~", {fn(6)}},
        {"f10", "\x1b[21~", {fn(10)}},
        {"f11", "\x1b[23~", {fn(11)}},
        {"f12", "\x1b[24~", {fn(12)}},
        // Modifier parameters.
        {"shift up", "\x1b[1;2A", {k(KeyCode::Up, S)}},
        {"alt down", "\x1b[1;3B", {k(KeyCode::Down, A)}},
        {"ctrl up", "\x1b[1;5A", {k(KeyCode::Up, C)}},
        {"ctrl shift right", "\x1b[1;6C", {k(KeyCode::Right, C | S)}},
        {"ctrl alt shift end", "\x1b[1;8F", {k(KeyCode::End, C | A | S)}},
        {"ctrl delete", "\x1b[3;5~", {k(KeyCode::Delete, C)}},
        {"shift f1", "\x1b[1;2P", {fn(1, S)}},
        {"ctrl f12", "\x1b[24;5~", {fn(12, C)}},
        {"alt back-tab", "\x1b[1;3Z", {k(KeyCode::BackTab, S | A)}},
        // Focus, paste, mouse.
        {"focus in", "\x1b[I", {FocusEvent{true}}},
        {"focus out", "\x1b[O", {FocusEvent{false}}},
        {"paste", "\x1b[200~hello\x1b[201~", {PasteEvent{"hello"}}},
        {"empty paste", "\x1b[200~\x1b[201~", {PasteEvent{""}}},
        {"paste keeps controls and escapes",
         "\x1b[200~a\x1b[Ab\r\n\x1b[201~x",
         {PasteEvent{"a\x1b[Ab\r\n"}, pasted(ch('x'))}},
        {"paste with a false end marker", "\x1b[200~\x1b[201\x1b[201~", {PasteEvent{"\x1b[201"}}},
        {"keys behind a paste's end come with it",
         "\x1b[200~ab\x1b[201~kq\x03",
         {PasteEvent{"ab"}, pasted(ch('k')), pasted(ch('q')), pasted(ch('c', C))}},
        {"a paste that holds an end marker",
         "\x1b[200~x\x1b[201~k\x1b[201~",
         {PasteEvent{"x"}, pasted(ch('k'))}},
        {"mouse press", "\x1b[<0;10;5M", {MouseEvent{0, 9, 4, true}}},
        {"mouse release", "\x1b[<2;1;1m", {MouseEvent{2, 0, 0, false}}},
        {"mouse wheel", "\x1b[<65;300;200M", {MouseEvent{65, 299, 199, true}}},
        // Unknown or malformed: dropped, the bytes after survive.
        {"unknown tilde", "\x1b[99~x", {ch('x')}},
        {"stray paste end", "\x1b[201~x", {ch('x')}},
        {"device attributes reply", "\x1b[?1;2cx", {ch('x')}},
        {"kitty key", "\x1b[97;5ux", {ch('x')}},
        {"unknown ss3", "\x1bOZx", {ch('x')}},
        {"focus with parameters", "\x1b[1Ix", {ch('x')}},
        {"mouse at column 0", "\x1b[<0;0;1Mx", {ch('x')}},
        {"mouse missing field", "\x1b[<0;1Mx", {ch('x')}},
        {"mouse beyond 16 bits", "\x1b[<0;70000;1Mx", {ch('x')}},
        {"parameter overflow", "\x1b[99999999999Ax", {ch('x')}},
        {"too many parameters", "\x1b[1;1;1;1;1;1;1;1;1Ax", {ch('x')}},
        {"intermediate byte", "\x1b[1 qx", {ch('x')}},
        {"control inside csi", "\x1b[1;\x03", {ch('c', C)}},
        {"esc inside csi", "\x1b[1\x1b[B", {k(KeyCode::Down)}},
        {"unfinished csi at end", "\x1b[1;5", {}},
        {"over-long csi", "\x1b[" + std::string(100, '1') + "Ax", {ch('x')}},
        {"mixed", "ab\x1b[Ac\x1bOB", {ch('a'), ch('b'), k(KeyCode::Up), ch('c'), k(KeyCode::Down)}},
    };
    return table;
}

TEST(InputDecoder, DecodesWholeInput) {
    for (const auto& c : cases()) {
        EXPECT_EQ(decode({c.bytes}), c.expected) << c.name;
    }
}

TEST(InputDecoder, DecodesOneByteAtATime) {
    for (const auto& c : cases()) {
        std::vector<std::string> chunks;
        // Builds a string of one byte from a count and a character, which also works for the NUL
        // byte.
        for (const char b : c.bytes)
            chunks.emplace_back(1, b);
        EXPECT_EQ(decode(chunks), c.expected) << c.name;
    }
}

TEST(InputDecoder, DecodesSplitAtEveryOffset) {
    for (const auto& c : cases()) {
        // Both parts are non-empty, with cuts from 1 to size - 1. Rows of one byte have no such
        // cut and are skipped here.
        for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
            EXPECT_EQ(decode({c.bytes.substr(0, cut), c.bytes.substr(cut)}), c.expected)
                << c.name << " cut at " << cut;
        }
    }
}

TEST(InputDecoder, LoneEscWaitsForFlush) {
    InputDecoder d;
    d.feed("\x1b");
    EXPECT_TRUE(d.pending());
    // ESC may be the start of a longer sequence, so no key may come out until a flush says that
    // nothing follows.
    EXPECT_FALSE(d.next());
    d.flush();
    // pending() is about unfinished input, not waiting events: it is already false here although
    // the Esc key has not been taken out yet.
    EXPECT_FALSE(d.pending());
    EXPECT_EQ(drain(d), std::vector<Event>{k(KeyCode::Esc)});

    // Without a flush in between, the next read completes the sequence.
    d.feed("\x1b[");
    EXPECT_TRUE(d.pending());
    // Parameters alone do not complete the sequence; only the final byte A in the next read does,
    // and 1;5A then becomes Up with control.
    d.feed("1;5");
    EXPECT_TRUE(d.pending());
    d.feed("A");
    EXPECT_FALSE(d.pending());
    EXPECT_EQ(drain(d), std::vector<Event>{k(KeyCode::Up, C)});
}

// Reads, with "" standing for a pause long enough for the caller to flush.
std::vector<Event> decode_with_pauses(const std::vector<std::string>& reads) {
    // Unlike decode, there is no flush at the end, so a row whose last read leaves something open
    // needs a closing "" to get it out.
    InputDecoder d;
    std::vector<Event> out;
    for (const auto& r : reads) {
        if (r.empty()) {
            d.flush();
        } else {
            d.feed(r);
        }
        // Draining follows a flush as well as a feed, because a flush can itself produce events
        // such as the Esc key or a cut-off paste.
        for (auto& e : drain(d))
            out.push_back(std::move(e));
    }
    return out;
}

TEST(InputDecoder, APauseEndsAnOpenPasteAndAPastesBurst) {
    struct Row {
        const char* what;
        std::vector<std::string> reads;
        std::vector<Event> expected;
    };
    // A flush inside a paste ends it and keeps a half-received end marker as text, hence "first "
    // followed by ESC [20. After a completed paste it is the flush, not the start of a new read,
    // that stops keys from being marked. In the last row the flush must turn the waiting ESC into
    // a key before it ends the burst, or that key would lose its mark.
    const Row rows[] = {
        {"a lone paste start, then keys", {"\x1b[200~", "", "q"}, {PasteEvent{""}, ch('q')}},
        {"a paste whose end never comes",
         {"\x1b[200~first ", "\x1b[20", "", "k"},
         {PasteEvent{"first \x1b[20"}, ch('k')}},
        {"a paste across reads", {"\x1b[200~ab", "cd\x1b[2", "01~"}, {PasteEvent{"abcd"}}},
        {"a key after a pause is typed",
         {"\x1b[200~a\x1b[201~", "", "k"},
         {PasteEvent{"a"}, ch('k')}},
        {"a key in the next read, no pause between",
         {"\x1b[200~a\x1b[201~", "k"},
         {PasteEvent{"a"}, pasted(ch('k'))}},
        {"an Esc behind a paste's end",
         {"\x1b[200~a\x1b[201~\x1b", ""},
         {PasteEvent{"a"}, pasted(k(KeyCode::Esc))}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(decode_with_pauses(r.reads), r.expected) << r.what;
    }
}

// Follows one decoder through its waiting states. The time to wait depends on what is open: an
// ESC, a paste, or the burst just behind a paste's end.
TEST(InputDecoder, SaysHowLongToWaitForSilence) {
    InputDecoder d;
    EXPECT_EQ(d.quiet_wait_ms(), std::nullopt);
    d.feed("\x1b");
    EXPECT_EQ(d.quiet_wait_ms(), InputDecoder::escape_wait_ms);
    // These bytes join the ESC fed before, so together they open a paste and the longer sequence
    // replaces the wait for a lone Esc.
    d.feed("[200~text");
    EXPECT_EQ(d.quiet_wait_ms(), InputDecoder::paste_quiet_ms);
    d.feed("\x1b[201~");
    // The paste is complete, but the decoder still wants to be told of a silence, since keys
    // arriving before it count as having come with the paste.
    EXPECT_EQ(d.quiet_wait_ms(), InputDecoder::paste_burst_ms);
    d.flush();
    EXPECT_EQ(d.quiet_wait_ms(), std::nullopt);
    EXPECT_FALSE(d.pending());
}

TEST(InputDecoder, PasteBeyondTheLimitKeepsItsStartAndSaysSo) {
    const std::string chunk(64 * 1024, 'p');
    // Tests both sides of the limit: a paste of exactly max_paste bytes is kept whole and not
    // marked as cut, one more byte sets the mark.
    for (const std::size_t size : {InputDecoder::max_paste, InputDecoder::max_paste + 1}) {
        InputDecoder d;
        d.feed("\x1b[200~");
        std::size_t left = size;
        while (left > 0) {
            const std::size_t n = std::min(left, chunk.size());
            // Feeding in pieces makes the limit apply to the paste's total length over many reads,
            // not to a single read.
            d.feed(std::string_view(chunk).substr(0, n));
            left -= n;
        }
        d.feed("\x1b[201~z");
        const auto events = drain(d);
        // Stops the test here on a wrong count, since both elements are accessed below.
        ASSERT_EQ(events.size(), 2U);
        const auto& paste = std::get<PasteEvent>(events[0]);
        // The size is the same in both runs: in the larger one the extra byte is discarded and the
        // end marker is still recognised.
        EXPECT_EQ(paste.text.size(), InputDecoder::max_paste);
        EXPECT_EQ(paste.cut, size > InputDecoder::max_paste);
        // Nothing of the paste leaks out as key presses.
        EXPECT_EQ(events[1], pasted(ch('z')));
    }
}

TEST(InputDecoder, OverlongSequenceIsSkippedAcrossReads) {
    InputDecoder d;
    // With ESC and [ in front, the sequence is already longer than max_sequence when this read
    // ends, and no final byte has come.
    d.feed("\x1b[" + std::string(InputDecoder::max_sequence, '1'));
    // The decoder must remember across reads that it is skipping. If it started afresh here, the
    // semicolons would come out as typed keys.
    d.feed(std::string(1000, ';'));
    EXPECT_FALSE(d.next());
    // The 5 is still part of the skipped sequence, A is its final byte and produces no Up key, and
    // y is the first byte read normally again.
    d.feed("5Ay");
    EXPECT_EQ(drain(d), std::vector<Event>{ch('y')});
}

}  // namespace
}  // namespace term
