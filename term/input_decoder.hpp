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

    // True when the buffered bytes are a prefix that may still become a longer
    // sequence (e.g. a lone ESC): the caller waits briefly for more input and
    // calls flush() if none comes. An open paste is not pending: its end marker
    // is awaited however long it takes.
    bool pending() const { return !in_paste_ && !buf_.empty(); }
    // Decides what is buffered as is: a lone ESC becomes Esc, ESC + char becomes
    // Alt+char, an unfinished sequence is dropped.
    void flush();

  private:
    enum class Step { Done, NeedMore };

    void decode(bool final);
    Step decode_one(std::string_view in, std::size_t& used, bool final);
    Step decode_escape(std::string_view in, std::size_t& used, bool final);
    Step decode_csi(std::string_view in, std::size_t& used, bool final);
    Step decode_paste(std::string_view in, std::size_t& used);
    void push_key(KeyEvent k) { events_.emplace_back(k); }

    std::string buf_;
    std::deque<Event> events_;
    bool in_paste_ = false;
    bool paste_overflow_ = false;
    bool skipping_csi_ = false;  // inside an over-long sequence, waiting for its final byte
    std::string paste_;
};

}  // namespace term
