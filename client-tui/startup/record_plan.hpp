#pragma once
// Where a run's recording goes: the file the command line names, or a dated file in the
// directory the configuration names. The file is made at login, when the user and the server
// are known.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "client-api/config/client_config.hpp"
#include "client-api/record/recorder.hpp"
#include "common/error.hpp"

namespace zx::tui {

struct RecordPlan {
    std::filesystem::path path;
    bool dated = false;  // `path` is a directory; the file is named by the start time

    bool operator==(const RecordPlan&) const = default;
};

// The command line's file wins over the configuration's directory; none when neither asks.
std::optional<RecordPlan> record_plan(const std::optional<std::string>& cli_file,
                                      const api::ClientConfig& config);

// "session-YYYYMMDD-HHMMSS.zxrec" of `start` in UTC.
std::string dated_recording_name(std::chrono::system_clock::time_point start);

// Creates the recording (never over an existing file: a dated name that is taken gets "-2",
// "-3", ... before its extension) and starts its writer.
Result<std::shared_ptr<api::rec::Recorder>> start_recording(
    const RecordPlan& plan, const std::string& user, const std::string& server,
    std::chrono::system_clock::time_point start = std::chrono::system_clock::now());

}  // namespace zx::tui
