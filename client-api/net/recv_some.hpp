#pragma once
// The one receive call of every stream reader: whatever one recv(2) gives, sorted into bytes,
// nothing yet, the end of the stream, or an error.

#include <cstddef>
#include <cstdint>
#include <span>

#include "client-api/net/tcp.hpp"
#include "common/error.hpp"

namespace zx::net {

struct Received {
    enum class What : std::uint8_t {
        Bytes,    // `count` bytes, at least one
        Nothing,  // would block, or the socket's receive timeout passed
        End,      // the peer closed, or the connection was shut down
    };
    What what = What::Nothing;
    std::size_t count = 0;

    bool bytes() const { return what == What::Bytes; }
    bool nothing() const { return what == What::Nothing; }
    bool end() const { return what == What::End; }
};

enum class Wait : std::uint8_t {
    Blocking,  // as the socket is set up (its receive timeout, if any, ends the wait)
    Never,     // MSG_DONTWAIT
};

// One receive into `into`; an interrupted call is repeated. Other failures carry the
// system's text.
Result<Received> recv_some(int fd, std::span<std::byte> into, Wait wait = Wait::Blocking);
inline Result<Received> recv_some(const Socket& s, std::span<std::byte> into,
                                  Wait wait = Wait::Blocking) {
    return recv_some(s.fd(), into, wait);
}

}  // namespace zx::net
