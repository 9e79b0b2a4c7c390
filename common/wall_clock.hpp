#pragma once
// The system clock as records carry it: nanoseconds since the Unix epoch.

#include <chrono>
#include <cstdint>

namespace zx {

// 0 for a clock set before 1970, rather than a value wrapped round to the far future.
inline std::uint64_t wall_clock_ns() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    return ns < 0 ? 0 : static_cast<std::uint64_t>(ns);
}

}  // namespace zx
