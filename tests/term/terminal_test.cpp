/*
 * Checks the exact bytes that Terminal::draw sends to a backend. A draw callback fills a blank
 * frame, and the terminal sends only the cells that differ from the frame before, so each test
 * depends on the draws made earlier in it. A first draw, a new size or a failed write makes the
 * next output cover every cell.
 */
#include "term/terminal.hpp"

#include <gtest/gtest.h>

#include <string>

#include "term/escape.hpp"
#include "term/test_backend.hpp"

namespace term {
namespace {

// The wrapping expected around each non-empty update; the clear-screen sequence is not part of it
// and comes in front.
std::string framed(std::string_view body) {
    return std::string(esc::sync_begin) + std::string(body) + std::string(esc::sgr_reset) +
           std::string(esc::sync_end);
}

auto text_at(std::uint16_t x, std::uint16_t y, std::string s) {
    // Captures by copy, because the returned callback outlives this function's parameters.
    return [=](Frame& f) { f.buffer().set_string(x, y, s, Style{}); };
}

TEST(Terminal, FirstFrameClearsAndPaintsEveryCell) {
    TestBackend backend(3, 2);
    Terminal term(backend);
    ASSERT_TRUE(term.draw(text_at(0, 0, "hi")));
    EXPECT_EQ(backend.writes(), 1U);
    // Cursor positions in the bytes count from 1, so cell (0, 0) is 1;1. The rows are joined by
    // \r\n, and blanks are written out too.
    EXPECT_EQ(backend.output(), std::string(esc::clear_screen) + framed("\x1b[1;1Hhi \r\n   "));
    EXPECT_EQ(term.bytes_written(), backend.output().size());
    EXPECT_EQ(term.last_frame().row_text(0), "hi ");
}

TEST(Terminal, WritesOnlyWhatChangedAndNothingWhenNothingDid) {
    TestBackend backend(3, 2);
    Terminal term(backend);
    ASSERT_TRUE(term.draw(text_at(0, 0, "hi")));
    backend.clear_output();

    ASSERT_TRUE(term.draw(text_at(0, 0, "hi")));
    // Still 1 from the first draw: clear_output() empties the text but not this count, and an
    // unchanged frame causes no write at all.
    EXPECT_EQ(backend.writes(), 1U);
    EXPECT_EQ(backend.output(), "");

    ASSERT_TRUE(term.draw(text_at(0, 0, "ho")));
    EXPECT_EQ(backend.writes(), 2U);
    // Only the cell at x=1 changed, which is column 2 in the escape sequence.
    EXPECT_EQ(backend.output(), framed("\x1b[1;2Ho"));

    // A cell left blank by the new frame is painted blank.
    backend.clear_output();
    ASSERT_TRUE(term.draw(text_at(0, 1, "x")));
    // Two blanks cover the old "ho"; the third cell was blank before and is left out.
    EXPECT_EQ(backend.output(), framed("\x1b[1;1H  \r\nx"));
}

TEST(Terminal, SizeChangeClearsAndRepaintsEverything) {
    TestBackend backend(3, 1);
    Terminal term(backend);
    ASSERT_TRUE(term.draw(text_at(0, 0, "ab")));
    backend.clear_output();

    backend.set_size(2, 2);
    ASSERT_TRUE(term.draw(text_at(0, 0, "ab")));
    EXPECT_EQ(backend.writes(), 2U);
    // "ab" is the same as before, but clearing the screen wiped it, so it has to be sent again.
    EXPECT_EQ(backend.output(), std::string(esc::clear_screen) + framed("\x1b[1;1Hab\r\n  "));
    EXPECT_EQ(term.last_frame().area(), (Rect{0, 0, 2, 2}));

    backend.clear_output();
    ASSERT_TRUE(term.draw(text_at(0, 0, "ab")));
    EXPECT_EQ(backend.output(), "");
}

TEST(Terminal, EachFrameStartsBlank) {
    TestBackend backend(4, 1);
    Terminal term(backend);
    int calls = 0;
    ASSERT_TRUE(term.draw([&](Frame& f) {
        ++calls;
        EXPECT_EQ(f.area(), (Rect{0, 0, 4, 1}));
        f.buffer().set_string(0, 0, "full", Style{});
    }));
    ASSERT_TRUE(term.draw([&](Frame& f) {
        ++calls;
        EXPECT_EQ(f.buffer().row_text(0), "    ");
    }));
    // Without this count the checks inside the callbacks would pass unnoticed if a callback never
    // ran.
    EXPECT_EQ(calls, 2);
}

// Fails the writes it is told to, otherwise records like TestBackend.
class FlakyBackend final : public Backend {
  public:
    zx::Result<Rect> size() override {
        if (size_fails) return zx::fail("no size");
        return Rect{0, 0, 2, 1};
    }
    zx::Result<void> write(std::string_view bytes) override {
        if (write_fails) return zx::fail("broken pipe");
        output.append(bytes);
        return {};
    }
    zx::Result<std::optional<Event>> poll_event(int) override { return std::optional<Event>{}; }

    // Tests flip these between draws to make a single step fail on a terminal already in use.
    bool size_fails = false;
    bool write_fails = false;
    std::string output;
};

TEST(Terminal, FailedWriteReportsAndRepaintsTheNextFrameWhole) {
    FlakyBackend backend;
    Terminal term(backend);
    ASSERT_TRUE(term.draw(text_at(0, 0, "ab")));

    backend.write_fails = true;
    auto r = term.draw(text_at(0, 0, "xb"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "cannot draw to the terminal: broken pipe");

    backend.write_fails = false;
    backend.output.clear();
    ASSERT_TRUE(term.draw(text_at(0, 0, "xb")));
    // The b was already on the screen, yet it is sent again: after a failed write the terminal
    // cannot know what arrived. No clear-screen comes with it.
    EXPECT_EQ(backend.output, framed("\x1b[1;1Hxb"));
}

TEST(Terminal, SizeErrorIsReported) {
    FlakyBackend backend;
    backend.size_fails = true;
    Terminal term(backend);
    auto r = term.draw(text_at(0, 0, "ab"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "cannot read the terminal size: no size");
    EXPECT_EQ(backend.output, "");
}

}  // namespace
}  // namespace term
