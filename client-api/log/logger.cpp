/*
 * Formats events as UTC lines and appends them to a file through one process-wide pointer.
 * `create_log_file` opens the descriptor and `install` publishes it together with the filter; from
 * then on `enabled` and `write` load the pointer without a lock. `write` does not consult the
 * filter itself: the `event` template asks `enabled` first, which also spares formatting a message
 * that would be dropped.
 */
#include "client-api/log/logger.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <system_error>

#include <fmt/format.h>

#include "common/utf8.hpp"

namespace zx::log {

namespace fs = std::filesystem;

namespace {

// `fd` and `filter` are set before the object is published and only read afterwards, so threads
// share them without a lock. The flag changes later and is therefore atomic.
struct Installed {
    int fd;
    Filter filter;
    std::atomic<bool> reported_failure{false};
};

// Never freed: detached threads may still log while the process exits.
std::atomic<Installed*> g_logger{nullptr};

// `gmtime_r` fills the caller's own buffer; `gmtime` would share a static one between logging
// threads.
std::tm utc(std::time_t t) {
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    return tm;
}

// Control bytes, and bytes that are not UTF-8 (server texts can hold anything), become \xNN:
// the file stays text a line per event.
void append_escaped(fmt::memory_buffer& out, std::string_view message) {
    // The index advances by a whole step, so a valid multi-byte character is copied intact instead
    // of being judged byte by byte.
    for (std::size_t i = 0; i < message.size();) {
        const utf8::Step st = utf8::step(message, i);
        const std::string_view bytes = message.substr(i, st.length);
        i += st.length;
        if (st.valid && st.cp >= 0x20 && st.cp != 0x7F) {
            out.append(bytes);
            continue;
        }
        for (const char c : bytes)
            fmt::format_to(std::back_inserter(out), "\\x{:02x}", static_cast<unsigned char>(c));
    }
}

}  // namespace

std::string format_line(std::chrono::system_clock::time_point when, Level level,
                        std::string_view target, std::string_view message) {
    using namespace std::chrono;
    // `floor` rounds down even before 1970, so the fraction is never negative: -0.25 s becomes
    // second -1 plus 750000 microseconds.
    const auto us = floor<microseconds>(when.time_since_epoch());
    const auto secs = floor<seconds>(us);
    const std::tm tm = utc(static_cast<std::time_t>(secs.count()));
    fmt::memory_buffer out;
    fmt::format_to(std::back_inserter(out),
                   "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z {:>5} {}: ", tm.tm_year + 1900,
                   tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, (us - secs).count(),
                   level_name(level), target);
    append_escaped(out, message);
    out.push_back('\n');
    return fmt::to_string(out);
}

std::string log_file_name(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto secs = floor<seconds>(when.time_since_epoch());
    const std::tm tm = utc(static_cast<std::time_t>(secs.count()));
    return fmt::format("tui-{:04}{:02}{:02}-{:02}{:02}{:02}.log", tm.tm_year + 1900, tm.tm_mon + 1,
                       tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

Result<LogFile> create_log_file(const fs::path& dir, std::chrono::system_clock::time_point when) {
    std::error_code ignored;
    // A failure here is not lost: without the directory, the `open` below fails and its errno is
    // reported.
    fs::create_directories(dir, ignored);
    const std::string base = log_file_name(when);
    // Cuts the four characters of ".log" so the counter lands before the extension, as in
    // "tui-20261212-032345-2.log".
    const std::string stem = base.substr(0, base.size() - 4);
    constexpr int kMaxAttempts = 10000;
    for (int n = 1; n <= kMaxAttempts; ++n) {
        fs::path path = dir / (n == 1 ? base : fmt::format("{}-{}.log", stem, n));
        // O_EXCL makes the check and the creation one step, so two runs started in the same second
        // cannot open the same file. O_APPEND puts each write at the current end, and O_CLOEXEC
        // keeps the descriptor out of programs started with exec.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) return LogFile{fd, std::move(path)};
        // Only a taken name is worth another attempt; any other error would repeat for every
        // number.
        if (errno != EEXIST) break;
    }
    return std::unexpected(Error(fmt::format("cannot create a log file in {}", dir.string()),
                                 std::generic_category().message(errno)));
}

bool install(LogFile file, Filter filter) {
    auto* logger = new Installed{file.fd, std::move(filter)};
    Installed* expected = nullptr;
    // Succeeds only while the pointer is null, so of several callers one wins. The default
    // ordering pairs with the acquire loads below: a thread that sees the pointer sees a fully
    // built object. The loser's descriptor is not closed here.
    if (!g_logger.compare_exchange_strong(expected, logger)) {
        delete logger;
        return false;
    }
    return true;
}

bool enabled(Level level, std::string_view target) {
    const Installed* logger = g_logger.load(std::memory_order_acquire);
    return logger != nullptr && logger->filter.enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message) {
    Installed* logger = g_logger.load(std::memory_order_acquire);
    if (logger == nullptr) return;
    const std::string line = format_line(std::chrono::system_clock::now(), level, target, message);
    ssize_t n = 0;
    // A call interrupted with EINTR wrote nothing, so repeating it cannot duplicate the line.
    do {
        n = ::write(logger->fd, line.data(), line.size());
    } while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(line.size())) return;
    // Reported once: a full disk would otherwise print a line per event over the interface.
    if (!logger->reported_failure.exchange(true)) {
        const std::string why = n < 0 ? std::generic_category().message(errno) : "short write";
        std::fprintf(stderr, "log write failed: %s\n", why.c_str());
    }
}

}  // namespace zx::log
