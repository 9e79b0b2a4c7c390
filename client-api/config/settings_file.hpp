#pragma once
// Reading a settings file (`.env`, Config.toml) from wherever the user's directories put one: only
// a regular file of reasonable size is read. A directory, FIFO, device or socket by that name is
// refused without blocking, and an oversized file without reading it.

#include <cstddef>
#include <filesystem>
#include <string>

#include "common/error.hpp"

namespace zx::api {

// Far beyond any hand-written settings file; anything larger is not one.
inline constexpr std::size_t kMaxSettingsFileBytes = 1024 * 1024;

// The whole file, or why it was not read ("not a regular file", "larger than 1048576 bytes",
// or the system's reason).
Result<std::string> read_settings_file(const std::filesystem::path& path,
                                       std::size_t max_bytes = kMaxSettingsFileBytes);

}  // namespace zx::api
