/*
 * Runs each worker body on its own thread, keeps an escaping exception from taking down the
 * process, and records how the thread ended. The spawner and the thread share one WorkerEnd, which
 * the thread completes as its last act. The owner polls the list through essential_worker_failure
 * while running and passes it to join_workers at shutdown, where the recorded end decides between
 * joining a thread and detaching it.
 */
#include "client-tui/data/worker.hpp"

#include <pthread.h>

#include <exception>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "client-api/log/logger.hpp"
#include "common/fatal.hpp"

namespace zx::tui {
namespace {

constexpr std::string_view kWorkerLogTarget = "zentrivox_tui::app";

std::function<void(std::string_view)>& start_probe() {
    static std::function<void(std::string_view)> probe;
    return probe;
}

// The exception's text, or why there is none.
template <class F>
std::optional<std::string> run_catching(F&& body) {
    try {
        body();
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string("an exception that is not a std::exception");
    }
}

}  // namespace

void WorkerEnd::finish(std::optional<std::string> failure) {
    const bool failed = failure.has_value();
    {
        // The text is stored before failed_ is set with release order, so a caller that sees
        // failed() return true also finds the text in failure().
        std::lock_guard lock(mu_);
        done_ = true;
        if (failed) failure_ = std::move(*failure);
    }
    if (failed) failed_.store(true, std::memory_order_release);
    cv_.notify_all();
}

bool WorkerEnd::wait_until(std::chrono::steady_clock::time_point deadline) const {
    std::unique_lock lock(mu_);
    // The predicate covers a finish that came before this wait as well as spurious wakeups; at the
    // deadline the result is whatever done_ holds.
    return cv_.wait_until(lock, deadline, [&] { return done_; });
}

std::string WorkerEnd::failure() const {
    std::lock_guard lock(mu_);
    return failure_;
}

void set_thread_name(const char* name) {
    pthread_setname_np(pthread_self(), name);
}

void set_worker_start_probe(std::function<void(std::string_view)> probe) {
    start_probe() = std::move(probe);
}

WorkerThread spawn_worker(const char* name, std::string_view spawn_failure, bool essential,
                          std::move_only_function<void()> body,
                          std::function<void(const std::string&)> report) {
    WorkerThread w;
    w.name = name;
    w.essential = essential;
    try {
        // The lambda keeps `name` as a bare pointer, so the characters must outlive the thread, as
        // a string literal does. The shared `end` stays valid even after the thread is detached
        // and its WorkerThread destroyed.
        w.handle = std::thread(
            [name, end = w.end, body = std::move(body), report = std::move(report)]() mutable {
                set_thread_name(name);
                auto failure = run_catching([&] {
                    if (const auto& probe = start_probe()) probe(name);
                    body();
                });
                // Whatever the body held (a channel's receiving end above all) goes before
                // anyone hears of the end: a sender told of it must find the channel closed.
                body = nullptr;
                if (failure) {
                    const std::string line =
                        fmt::format("Thread {} ended by an exception: {}", name, *failure);
                    log::error(kWorkerLogTarget, "{}", line);
                    // An exception leaving the thread function would call std::terminate, so one
                    // thrown by the report is caught and dropped.
                    if (report) (void)run_catching([&] { report(line); });
                }
                end->finish(std::move(failure));
            });
    } catch (const std::system_error&) {
        fatal_exit(spawn_failure);
    }
    return w;
}

std::optional<Error> essential_worker_failure(const std::vector<WorkerThread>& workers) {
    for (const auto& w : workers) {
        if (w.essential && w.end->failed()) {
            return Error(fmt::format("Thread {} ended by an exception", w.name), w.end->failure());
        }
    }
    return std::nullopt;
}

std::size_t join_workers(std::vector<WorkerThread>& workers,
                         std::chrono::steady_clock::time_point deadline) {
    std::size_t left = 0;
    for (auto& w : workers) {
        const std::string name = w.name.empty() ? "unknown" : w.name;
        log::info(kWorkerLogTarget, "Joining thread: {}", name);
        if (!w.handle.joinable()) continue;
        // The deadline is one point in time for the whole list: once it has passed, later workers
        // are only checked for being done already.
        if (!w.end->wait_until(deadline)) {
            log::warn(kWorkerLogTarget,
                      "Thread {} did not stop in time; leaving it to the process's end", name);
            // workers.clear() below destroys the handles, and destroying a std::thread that is
            // still joinable calls std::terminate.
            w.handle.detach();
            ++left;
            continue;
        }
        w.handle.join();
        if (w.end->failed())
            log::warn(kWorkerLogTarget, "Thread {} panicked during shutdown", name);
    }
    workers.clear();
    return left;
}

}  // namespace zx::tui
