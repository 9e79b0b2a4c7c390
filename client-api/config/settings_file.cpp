/*
 * Reads a settings file whole, within a size limit. The path is checked before opening, the opened
 * descriptor is checked again, and the read loop enforces the limit on the bytes that really
 * arrive. Failures come back as a Result carrying a reason.
 */
#include "client-api/config/settings_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

namespace zx::api {
namespace {

// Reads errno, so call it straight after the failed system call.
std::unexpected<Error> os_failure(std::string_view what) {
    return fail(std::string(what), std::generic_category().message(errno));
}

// Closes the descriptor on every return path. Copying is deleted because two owners would close it
// twice; a negative value means there is nothing to close.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

Result<std::string> read_settings_file(const std::filesystem::path& path, std::size_t max_bytes) {
    const auto too_large = [&] { return fail(fmt::format("larger than {} bytes", max_bytes)); };
    // Looked at before opening: opening some devices already does something.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return os_failure("cannot open file");
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");
    // A file of exactly max_bytes is accepted.
    if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return too_large();

    // Non-blocking: a FIFO swapped in since the look above must not hang start-up.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return os_failure("cannot open file");
    // Asks about the file actually opened, since the path may name another one by now.
    if (::fstat(fd.get(), &st) != 0) return os_failure("cannot read file");
    if (!S_ISREG(st.st_mode)) return fail("not a regular file");

    std::string bytes;
    char chunk[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before any data came; try again.
            if (errno == EINTR) continue;
            return os_failure("cannot read file");
        }
        // The file may grow while it is read.
        if (bytes.size() + static_cast<std::size_t>(n) > max_bytes) return too_large();
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

}  // namespace zx::api
