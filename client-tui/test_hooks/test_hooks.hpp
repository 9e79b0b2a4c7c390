#pragma once
// The hooks of the test build (target zentrivox-tui2-test-hooks, never installed), read from the
// environment once at start-up; the end-to-end tests, the fault scripts and the benchmarks drive
// the client through them. The program users run is built without them.
//   ZENTRIVOX_TEST_THROW_AFTER_MS=N   the event loop throws N milliseconds after it starts
//   ZENTRIVOX_TEST_WORKER_THROW=NAME  the worker thread NAME (tui-market, ...) throws as it starts
//   ZENTRIVOX_TEST_LOG_LINES=N        N numbered event-log lines once logged in, every tenth a
//                                     warning too long for a terminal line
//   ZX_BENCH_FRAME_STAMPS=FILE        every dashboard frame is noted in FILE (frame_stamps.hpp)

#include <memory>

#include "client-tui/app.hpp"

namespace zx::tui::test_hooks {

// The loop probe the variables ask for (null when none does); installs the worker probe too.
std::unique_ptr<LoopProbe> from_env();

}  // namespace zx::tui::test_hooks
