/*
 * Runs the dashboard's event loop on a scripted backend with hooks switched on by environment
 * variables. from_env turns the variables into a probe, or null when none is set; the test owns it
 * and lends the loop a raw pointer. One test reads back the frame stamps the loop left in a file,
 * another expects the loop to throw.
 */
#include "client-tui/test_hooks/test_hooks.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "client-tui/app.hpp"
#include "client-tui/data/dashboard_state.hpp"
#include "term/test_backend.hpp"
#include "tests/client-tui/fixtures.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;

// The latency benchmark joins these lines with the simulator's send stamps, so each frame
// must name the book sequence it was drawn from and what it wrote.
TEST(FrameStamps, EveryDashboardFrameNamesTheBooksItShowsAndIsSavedWhenTheLoopEnds) {
    // The process id keeps test processes running at the same time from sharing one file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("zx-frame-stamps-" + std::to_string(::getpid()) + ".txt");
    ::setenv("ZX_BENCH_FRAME_STAMPS", path.c_str(), 1);
    term::TestBackend backend(100, 30);
    term::Terminal terminal(backend);
    App app = dashboard_app();
    add_book(app, 7, 990'000, 1'010'000);
    add_book(app, 9, 990'000, 1'010'000);
    {
        auto lock = app.hub->write_lock();
        // Different values per book show that each stamp pairs an id with its own sequence: 7:42
        // and 9:5.
        app.hub->data().books[7].opaque_0 = 42;
        app.hub->data().books[9].opaque_0 = 5;
    }
    backend.push_event(ch('2'));
    backend.push_idle();  // quiet long enough for the frame after the key
    backend.push_idle();
    backend.push_event(ch('q'));
    {
        // The probe lives only in this block, so it is already destroyed when the file is opened
        // below.
        const auto probe = test_hooks::from_env();
        ASSERT_NE(probe, nullptr);
        ASSERT_TRUE(run_event_loop(terminal, app, "log", probe.get()).has_value());
        ::unsetenv("ZX_BENCH_FRAME_STAMPS");
    }

    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::filesystem::remove(path);
    ASSERT_EQ(lines.size(), 2u) << "the first frame and the one after the key";
    std::istringstream first(lines[0]);
    unsigned long long write_ns = 0, bytes = 0;
    std::string a, b;
    first >> write_ns >> bytes >> a >> b;
    EXPECT_GT(write_ns, 0u);
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(a, "7:42");
    EXPECT_EQ(b, "9:5");
}

TEST(TestHooks, NoneWithoutTheVariables) {
    // Variables inherited from the calling shell would otherwise produce a probe.
    for (const char* v :
         {"ZX_BENCH_FRAME_STAMPS", "ZENTRIVOX_TEST_THROW_AFTER_MS", "ZENTRIVOX_TEST_WORKER_THROW"})
        ::unsetenv(v);
    EXPECT_EQ(test_hooks::from_env(), nullptr);
}

TEST(TestHooks, TheLoopThrowsWhenAsked) {
    ::setenv("ZENTRIVOX_TEST_THROW_AFTER_MS", "0", 1);
    // The variable is gone before the loop starts, so the probe has to carry the setting it read
    // here.
    const auto probe = test_hooks::from_env();
    ::unsetenv("ZENTRIVOX_TEST_THROW_AFTER_MS");
    ASSERT_NE(probe, nullptr);
    term::TestBackend backend(100, 30);
    term::Terminal terminal(backend);
    App app = dashboard_app();
    EXPECT_THROW((void)run_event_loop(terminal, app, "log", probe.get()), std::runtime_error);
}

}  // namespace
}  // namespace zx::tui
