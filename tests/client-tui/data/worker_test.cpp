/*
 * Checks how worker threads end: by returning, by throwing, by failing in the start probe or by
 * outliving the deadline of a join. Each test fills a vector through spawn_worker and then looks
 * at the threads from outside, through their end state, the report callback or the count that
 * join_workers returns. Where callbacks refer to plain locals of a test, the workers are joined
 * before those locals are read without a lock or go out of scope.
 */
#include "client-tui/data/worker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zx::tui {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An exception that escapes a worker ends that thread alone, is reported with the thread's
// name, and shows at the join; the process and the other workers go on.
TEST(Worker, AnExceptionEndsOnlyItsThreadAndIsReported) {
    std::mutex mu;
    std::vector<std::string> reported;
    const auto report = [&](const std::string& line) {
        // Two workers fail at about the same time, so their reports may arrive together; the lock
        // keeps the pushes apart.
        std::lock_guard lock(mu);
        reported.push_back(line);
    };
    std::atomic<bool> other_ran{false};
    std::vector<WorkerThread> workers;
    workers.push_back(spawn_worker(
        "tui-market", "no thread", false, [] { throw std::runtime_error("bad_alloc"); }, report));
    workers.push_back(spawn_worker(
        "tui-odd", "no thread", false, [] { throw 7; }, report));
    workers.push_back(spawn_worker(
        "tui-obs", "no thread", false, [&] { other_ran = true; }, report));
    // Zero means that no thread was left running at the deadline. The join also has to come before
    // the unlocked reads of reported below.
    EXPECT_EQ(join_workers(workers, Clock::now() + 10s), 0u);
    EXPECT_TRUE(other_ran);
    EXPECT_TRUE(workers.empty());
    // The threads end in no fixed order. Three workers leave two lines, as tui-obs returned
    // normally.
    std::sort(reported.begin(), reported.end());
    EXPECT_EQ(reported, (std::vector<std::string>{
                            "Thread tui-market ended by an exception: bad_alloc",
                            "Thread tui-odd ended by an exception: an exception that is not a "
                            "std::exception"}));
}

TEST(Worker, EndStateIsVisibleWhileOthersRun) {
    std::vector<WorkerThread> workers;
    workers.push_back(spawn_worker(
        "tui-aggregator", "no thread", true, [] { throw std::runtime_error("boom"); }, nullptr));
    ASSERT_TRUE(workers[0].end->wait_until(Clock::now() + 10s));
    const auto failure = essential_worker_failure(workers);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->to_string(), "Thread tui-aggregator ended by an exception: boom");
    // The thread and its failure stay as they were, so the empty result below comes from the flag
    // alone.
    workers[0].essential = false;
    EXPECT_FALSE(essential_worker_failure(workers).has_value()) << "only essential ones end a run";
    join_workers(workers, Clock::now() + 10s);
}

// However long a worker takes, shutdown waits only until the deadline; the worker is left to
// the process's end.
TEST(Worker, JoinGivesUpAtTheDeadline) {
    // Shared: the left thread may outlive this test.
    const auto release = std::make_shared<std::atomic<bool>>(false);
    std::vector<WorkerThread> workers;
    workers.push_back(spawn_worker(
        "tui-quick", "no thread", false, [] {}, nullptr));
    workers.push_back(spawn_worker(
        "tui-stuck", "no thread", false,
        [release] {
            while (!*release)
                std::this_thread::sleep_for(1ms);
        },
        nullptr));
    // The quick worker is joined; the stuck one still waits for release, which makes the count 1.
    EXPECT_EQ(join_workers(workers, Clock::now() + 100ms), 1u);
    *release = true;
}

// A fault-injecting build makes a named worker fail as it starts.
TEST(Worker, StartProbeSeesEveryWorkerByName) {
    std::mutex mu;
    std::vector<std::string> seen;
    set_worker_start_probe([&](std::string_view name) {
        std::lock_guard lock(mu);
        seen.emplace_back(name);
        if (name == "tui-arena") throw std::runtime_error("injected");
    });
    std::vector<WorkerThread> workers;
    std::atomic<bool> arena_body_ran{false};
    workers.push_back(spawn_worker(
        "tui-obs", "no thread", false, [] {}, nullptr));
    workers.push_back(spawn_worker(
        "tui-arena", "no thread", false, [&] { arena_body_ran = true; }, nullptr));
    ASSERT_TRUE(workers[1].end->wait_until(Clock::now() + 10s));
    EXPECT_TRUE(workers[1].end->failed());
    EXPECT_EQ(workers[1].end->failure(), "injected");
    EXPECT_FALSE(arena_body_ran);
    // The probe refers to mu and seen, and the tui-obs thread may still be inside it, so the join
    // precedes both its removal and the sort.
    join_workers(workers, Clock::now() + 10s);
    set_worker_start_probe(nullptr);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"tui-arena", "tui-obs"}));
}

}  // namespace
}  // namespace zx::tui
