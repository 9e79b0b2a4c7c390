/*
 * Decides where a session is recorded and opens the recorder there. record_plan runs on the
 * command line and configuration alone; start_recording takes its plan later, with user, server
 * and start time, and turns a directory plan into a free dated file name.
 */
#include "client-tui/startup/record_plan.hpp"

#include <cerrno>
#include <ctime>
#include <system_error>

#include <fmt/format.h>

namespace zx::tui {

namespace {
// The last name tried ends in "-100"; after that the recorder's own error is returned.
constexpr int kMaxDatedTries = 100;
}  // namespace

std::optional<RecordPlan> record_plan(const std::optional<std::string>& cli_file,
                                      const api::ClientConfig& config) {
    if (cli_file) return RecordPlan{*cli_file, false};
    if (config.record && config.record->dir) return RecordPlan{*config.record->dir, true};
    return std::nullopt;
}

std::string dated_recording_name(std::chrono::system_clock::time_point start) {
    const std::time_t t = std::chrono::system_clock::to_time_t(start);
    std::tm utc{};
    gmtime_r(&t, &utc);
    return fmt::format("session-{:04}{:02}{:02}-{:02}{:02}{:02}.zxrec", utc.tm_year + 1900,
                       utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

Result<std::shared_ptr<api::rec::Recorder>> start_recording(
    const RecordPlan& plan, const std::string& user, const std::string& server,
    std::chrono::system_clock::time_point start) {
    const api::rec::Header header{
        api::rec::kFormatVersion, ZX_VERSION, user, server,
        static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch())
                .count())};
    if (!plan.dated) return api::rec::Recorder::start(plan.path, header);
    // With `ec` a failure does not throw; Recorder::start below then reports that it cannot create
    // the file.
    std::error_code ec;
    std::filesystem::create_directories(plan.path, ec);
    const std::filesystem::path first = plan.path / dated_recording_name(start);
    for (int n = 1;; ++n) {
        std::filesystem::path p = first;
        if (n > 1) {
            // Built from `first`, not from the previous try, so suffixes do not pile up:
            // "session-20250102-030405.zxrec" is followed by "session-20250102-030405-2.zxrec",
            // then "-3".
            p.replace_filename(
                fmt::format("{}-{}{}", first.stem().string(), n, first.extension().string()));
        }
        auto r = api::rec::Recorder::start(p, header);
        // Another name helps only when this one is taken. A failure that leaves no file at `p`,
        // such as a missing permission, is returned at once.
        if (r || n == kMaxDatedTries || !std::filesystem::exists(p)) return r;
    }
}

}  // namespace zx::tui
