// The idle baseline: a terminal program that does nothing but wait for input 16 ms at a time,
// as a full-screen client's event loop does. Any key ends it.

#include <poll.h>
#include <unistd.h>

int main() {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&in, 1, 16);
        if (ready < 0) return 1;
        if (ready > 0) {
            char buf[64];
            if (::read(STDIN_FILENO, buf, sizeof buf) <= 0) return 0;
            return 0;
        }
    }
}
