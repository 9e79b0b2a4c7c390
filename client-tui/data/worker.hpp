#pragma once
// The data layer's worker threads: started under a name, watched for how they end, and joined
// at shutdown within a time limit.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/error.hpp"

namespace zx::tui {

// How a worker thread ended, set by the thread itself as its last act.
class WorkerEnd {
  public:
    void finish(std::optional<std::string> failure);
    // True once the thread finished; waits until `deadline` at most.
    bool wait_until(std::chrono::steady_clock::time_point deadline) const;
    // Cheap enough to ask on every loop iteration.
    bool failed() const { return failed_.load(std::memory_order_acquire); }
    // What ended a failed thread; empty while it runs or when it ended normally.
    std::string failure() const;

  private:
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    bool done_ = false;
    std::string failure_;
    std::atomic<bool> failed_{false};
};

struct WorkerThread {
    std::thread handle;
    std::string name;
    std::shared_ptr<WorkerEnd> end = std::make_shared<WorkerEnd>();
    // The dashboard cannot go on without it (the aggregator applies every event, the event
    // log's included): its failure ends the run.
    bool essential = false;
};

// Starts `body` on a thread named `name`. An exception that escapes `body` ends this thread
// alone: it is logged with the thread's name and the exception's text, `report` gets the same
// line (for the event log), and the WorkerEnd records it. A thread that cannot be created ends
// the process with `spawn_failure`, printed once the terminal is handed back.
WorkerThread spawn_worker(const char* name, std::string_view spawn_failure, bool essential,
                          std::move_only_function<void()> body,
                          std::function<void(const std::string&)> report);

// Why the run must end: an essential worker failed.
std::optional<Error> essential_worker_failure(const std::vector<WorkerThread>& workers);

// In list order: logs "Joining thread: {}", and joins the thread once it ended, all of them
// sharing the time until `deadline`; a thread that ended by an exception is logged as having
// panicked. Threads still running at the deadline are left to the process's end (logged, and
// detached); returns how many.
std::size_t join_workers(std::vector<WorkerThread>& workers,
                         std::chrono::steady_clock::time_point deadline);

// Called on every worker thread, with its name, just before its body. Only fault-injecting builds
// set one (to make a worker fail); set it before the first worker starts.
void set_worker_start_probe(std::function<void(std::string_view name)> probe);

// Names the calling thread (visible in debuggers and /proc).
void set_thread_name(const char* name);

}  // namespace zx::tui
