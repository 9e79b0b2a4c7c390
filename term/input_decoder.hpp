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
    // Appends bytes and decodes every complete event they finish.
    void feed(std::string_view bytes);
    std::optional<Event> next();  // the oldest decoded event, if any

    // True when the buffered bytes are a prefix that may still become a longer
    // sequence (e.g. a lone ESC): the caller waits briefly for more input and
    // calls flush() if none comes.
    bool pending() const { return !buf_.empty(); }
    // Decides what is buffered as is: a lone ESC becomes Esc, ESC + char becomes
    // Alt+char, an unfinished sequence is dropped.
    void flush();

private:
    std::string buf_;
    std::deque<Event> events_;
};

}  // namespace term
