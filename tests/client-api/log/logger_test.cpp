/*
 * Covers the path of a log line from formatting to the file. A fixed instant makes the expected
 * text and file names exact, first for format_line and log_file_name alone, then for
 * create_log_file in temporary directories. The last test installs the process-wide logger and has
 * several threads write through it. Its steps depend on order: the state before install has to be
 * checked first, because nothing here uninstalls the logger.
 */
#include "client-api/log/logger.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/client-api/config/temp_dir.hpp"

namespace zx::log {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

// 2026-12-12T03:23:45.123456Z
const system_clock::time_point kWhen =
    system_clock::time_point(std::chrono::microseconds(1797045825123456LL));

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(LogLine, FormatAndFileName) {
    // The level is right-aligned to five characters, so INFO and WARN get one blank more than
    // ERROR and DEBUG.
    EXPECT_EQ(format_line(kWhen, Level::Info, "zentrivox_tui", "TUI2 started. Log: x"),
              "2026-12-12T03:23:45.123456Z  INFO zentrivox_tui: TUI2 started. Log: x\n");
    EXPECT_EQ(format_line(kWhen, Level::Error, "t", "m"),
              "2026-12-12T03:23:45.123456Z ERROR t: m\n");
    EXPECT_EQ(format_line(kWhen, Level::Warn, "t", ""), "2026-12-12T03:23:45.123456Z  WARN t: \n");
    // Whole seconds keep all six fractional digits; dates before 2000 still pad.
    EXPECT_EQ(
        format_line(system_clock::time_point(std::chrono::seconds(5)), Level::Debug, "t", "m"),
        "1970-01-01T00:00:05.000000Z DEBUG t: m\n");
    // The name uses the UTC time down to the second. The fraction is dropped, so two runs within
    // one second ask for the same name.
    EXPECT_EQ(log_file_name(kWhen), "tui-20261212-032345.log");
}

TEST(LogLine, MessageCannotBreakTheLineOrColourTheTerminal) {
    // Newline, escape, tab and delete become visible codes with two lowercase hex digits, while
    // the two-byte é passes through.
    EXPECT_EQ(format_line(kWhen, Level::Warn, "t", "a\nb\x1b[31mred\x7f\tc é"),
              "2026-12-12T03:23:45.123456Z  WARN t: a\\x0ab\\x1b[31mred\\x7f\\x09c é\n");
}

// Text from servers can hold any bytes; a log with one that is not UTF-8 would be a binary file
// to grep. Each such byte is escaped like a control byte; valid characters stay as they are.
TEST(LogLine, BytesThatAreNotUtf8AreEscaped) {
    // Escaping works byte by byte: a three-byte character missing its last byte gives two codes.
    // \xED\xA0\x80 would decode to U+D800, a surrogate, which UTF-8 does not allow.
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"arena \xFF name", "arena \\xff name"},
        {"cut \xE4\xB8", "cut \\xe4\\xb8"},            // a character cut short
        {"\xC0\xAF overlong", "\\xc0\\xaf overlong"},  // overlong "/"
        {"\xED\xA0\x80 surrogate", "\\xed\\xa0\\x80 surrogate"},
        {"中文 ok \xF0\x9F\x98\x80", "中文 ok \xF0\x9F\x98\x80"},
    };
    for (auto [in, out] : rows) {
        EXPECT_EQ(format_line(kWhen, Level::Info, "t", in),
                  "2026-12-12T03:23:45.123456Z  INFO t: " + std::string(out) + "\n")
            << in;
    }
}

TEST(LogFile, CreatedPrivatelyAndNeverReused) {
    test_support::TempDir tmp;
    // Neither directory is made here, so create_log_file has to make both.
    const fs::path dir = tmp.path() / "data" / "logs";

    std::vector<std::string> names;
    // The same instant each time forces a name clash; the second file gets -2, not -1.
    for (int i = 0; i < 3; ++i) {
        auto f = create_log_file(dir, kWhen);
        ASSERT_TRUE(f) << f.error().to_string();
        names.push_back(f->path.filename().string());
        ASSERT_EQ(::write(f->fd, "x", 1), 1);
        ::close(f->fd);
        struct stat st {};
        ASSERT_EQ(::stat(f->path.c_str(), &st), 0);
        // The mask leaves out the file type bits; 0600 lets only the owner read and write.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"tui-20261212-032345.log", "tui-20261212-032345-2.log",
                                        "tui-20261212-032345-3.log"}));
    // The first run's file kept its content.
    EXPECT_EQ(slurp(dir / names[0]), "x");
}

TEST(LogFile, DataDirectoryThatIsAFileGivesThePathAndTheSystemsReason) {
    test_support::TempDir tmp;
    const auto file = tmp.write("data", "not a directory");
    const auto r = create_log_file(file / "logs", kWhen);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(),
              "cannot create a log file in " + (file / "logs").string() + ": Not a directory");
}

// The one test that installs the process-wide logger.
TEST(Logger, InstalledLoggerFiltersAndWritesWholeLines) {
    EXPECT_FALSE(enabled(Level::Error, "zentrivox_tui"));
    info("zentrivox_tui", "dropped before install {}", 1);

    test_support::TempDir tmp;
    auto file = create_log_file(tmp.path(), system_clock::now());
    ASSERT_TRUE(file);
    const fs::path path = file->path;
    ASSERT_TRUE(install(*file, build_filter("", [](std::string_view, const Error&) {})));
    // The empty Filter would write nothing, so the lines found later also show that the refused
    // second install left the first logger in force.
    EXPECT_FALSE(install(*file, Filter{}));

    // This is below the default info level, so the first line of the file must be the arena one,
    // which has a debug directive.
    debug("zentrivox_tui", "hidden");
    debug("zentrivox_tui::data::arena", "arena {}", 7);

    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // Each thread repeats its own letter 300 times, so a line mixed from two threads
                // cannot match the pattern below.
                warn("zentrivox_tui::data::market", "thread {} line {} {}", t, i,
                     std::string(300, static_cast<char>('a' + t)));
            }
        });
    }
    for (auto& th : threads)
        th.join();

    // The file is read after all threads are joined but with no flush or close, so a line has to
    // be in it once the logging call has returned.
    std::istringstream lines(slurp(path));
    std::string line;
    std::getline(lines, line);
    EXPECT_TRUE(std::regex_match(
        line,
        std::regex(
            R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z DEBUG zentrivox_tui::data::arena: arena 7)")))
        << line;
    // One captured letter and 299 repeats of it make the 300.
    const std::regex whole(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z  WARN zentrivox_tui::data::market: thread (\d) line \d+ ([a-d])\2{299})");
    int count = 0;
    while (std::getline(lines, line)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, whole)) << line;
        // Thread 2, for example, must have written 'a' + 2, which is 'c'.
        EXPECT_EQ(m[2].str()[0], 'a' + std::stoi(m[1].str()));
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
}  // namespace zx::log
