#pragma once
// Turns terminal input bytes into events; bytes may arrive split across reads.

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "term/event.hpp"

namespace term {

class InputDecoder {
  public:
    // Hostile or broken input must not grow memory without bound.
    static constexpr std::size_t max_sequence = 64;        // bytes of one escape sequence
    static constexpr std::size_t max_paste = 1024 * 1024;  // bytes of one bracketed paste

    // Appends bytes and decodes every complete event they finish.
    void feed(std::string_view bytes);
    std::optional<Event> next();  // the oldest decoded event, if any
    bool has_event() const { return !events_.empty(); }

    // How long the caller waits, after the last byte came, before it calls flush(); none
    // when nothing waits on silence. Three things do:
    static constexpr int escape_wait_ms = 25;  // a prefix that may still become longer (ESC)
    // An open paste: its end marker may never come (lost by a multiplexer, or the start typed
    // by hand), and no key must be held hostage for longer than this.
    static constexpr int paste_quiet_ms = 200;
    // Keys that came right behind a paste's end are likely pasted text (a paste holding an
    // end marker), not commands; they carry KeyEvent::with_paste until input pauses.
    static constexpr int paste_burst_ms = 100;
    std::optional<int> quiet_wait_ms() const;
    bool pending() const { return quiet_wait_ms().has_value(); }
    // Input went quiet: a lone ESC becomes Esc, ESC + char becomes Alt+char, an unfinished
    // sequence is dropped, an open paste ends with what came, a paste's burst is over.
    void flush();

  private:
    enum class Step { Done, NeedMore };

    void decode(bool final);
    Step decode_one(std::string_view in, std::size_t& used, bool final);
    Step decode_escape(std::string_view in, std::size_t& used, bool final);
    Step decode_csi(std::string_view in, std::size_t& used, bool final);
    Step decode_paste(std::string_view in, std::size_t& used);
    void append_paste(std::string_view s);
    void end_paste();
    void push_key(KeyEvent k) {
        k.with_paste = after_paste_;
        events_.emplace_back(k);
    }

    std::string buf_;
    std::deque<Event> events_;
    bool in_paste_ = false;
    bool paste_cut_ = false;     // the open paste went past max_paste
    bool after_paste_ = false;   // a paste ended and input has not paused since
    bool skipping_csi_ = false;  // inside an over-long sequence, waiting for its final byte
    std::string paste_;
};

}  // namespace term
