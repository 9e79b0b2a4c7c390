/*
 * Turns environment variables into faults and measurements for the event loop. from_env reads
 * them, installs the worker probe if one is named, and returns an EnvProbe when the loop itself
 * has something to do. The loop then calls that probe on its passes, before a dashboard frame is
 * drawn and after it is written.
 */
#include "client-tui/test_hooks/test_hooks.hpp"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "client-tui/data/dashboard_state.hpp"
#include "client-tui/data/worker.hpp"
#include "client-tui/test_hooks/frame_stamps.hpp"

namespace zx::tui::test_hooks {
namespace {

using Clock = std::chrono::steady_clock;

// A variable set to the empty string counts as not set.
std::optional<std::string> variable(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::string(v);
}

// Text that is not entirely a decimal number, such as "-5" or "10ms", counts as not set, as does a
// value too large for unsigned.
std::optional<unsigned> number(const char* name) {
    const auto text = variable(name);
    if (!text) return std::nullopt;
    unsigned n = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
    if (ec != std::errc{} || end != text->data() + text->size()) return std::nullopt;
    return n;
}

std::optional<Clock::time_point> throw_deadline() {
    const auto ms = number("ZENTRIVOX_TEST_THROW_AFTER_MS");
    if (!ms) return std::nullopt;
    // Measured from this call, that is from the time from_env reads the environment.
    return Clock::now() + std::chrono::milliseconds(*ms);
}

class EnvProbe final : public LoopProbe {
  public:
    EnvProbe(std::optional<Clock::time_point> throw_at, std::unique_ptr<FrameStamps> stamps,
             unsigned log_lines)
        : throw_at_(throw_at), stamps_(std::move(stamps)), log_lines_(log_lines) {}

    void iteration() override {
        // No input path of the loop throws, yet the terminal must come back when something
        // does.
        if (throw_at_ && Clock::now() >= *throw_at_) {
            throw std::runtime_error("exception requested by ZENTRIVOX_TEST_THROW_AFTER_MS");
        }
    }
    // Makes the deadline known to the loop, so that it can wake for it when no input arrives.
    std::optional<Clock::time_point> due() const override { return throw_at_; }
    void before_draw(const DashboardState& state) override {
        if (stamps_) stamps_->before_draw(state);
        // Numbered lines for the Log screen's pager, every tenth too long for a terminal line.
        for (; log_lines_ > 0; --log_lines_) {
            // The counter runs down and is spent on the first frame: with 20, the lines are
            // numbered 20 to 1, and 20 and 10 are the long warnings. Later frames find it at 0 and
            // add nothing.
            std::string text = fmt::format("test line {}", log_lines_);
            if (log_lines_ % 10 == 0) {
                // An empty text padded to 240 dashes; the words after it show whether the end of
                // the line can be reached.
                text += fmt::format(" {:->240} end of line {}", "", log_lines_);
            }
            state.send(
                ev::Log{log_lines_ % 10 == 0 ? LogLevel::Warn : LogLevel::Info, std::move(text)});
        }
    }
    void frame_written(std::uint64_t bytes) override {
        if (stamps_) stamps_->written(bytes);
    }

  private:
    std::optional<Clock::time_point> throw_at_;
    std::unique_ptr<FrameStamps> stamps_;
    unsigned log_lines_ = 0;  // still to put in the event log
};

}  // namespace

std::unique_ptr<LoopProbe> from_env() {
    if (auto name = variable("ZENTRIVOX_TEST_WORKER_THROW")) {
        // The lambda keeps its own copy of the name, because the probe is used after this function
        // has returned.
        set_worker_start_probe([name = *name](std::string_view thread) {
            if (thread == name) {
                throw std::runtime_error("exception requested by ZENTRIVOX_TEST_WORKER_THROW");
            }
        });
    }
    auto throw_at = throw_deadline();
    std::unique_ptr<FrameStamps> stamps;
    if (auto path = variable("ZX_BENCH_FRAME_STAMPS"))
        stamps = std::make_unique<FrameStamps>(*path);
    const unsigned log_lines = number("ZENTRIVOX_TEST_LOG_LINES").value_or(0);
    // Null means only that the loop has nothing to do; a worker probe installed above stays in
    // force.
    if (!throw_at && !stamps && log_lines == 0) return nullptr;
    return std::make_unique<EnvProbe>(throw_at, std::move(stamps), log_lines);
}

}  // namespace zx::tui::test_hooks
