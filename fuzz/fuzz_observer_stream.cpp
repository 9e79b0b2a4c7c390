// Observer stream bytes as the client's reader takes them, without a socket: cut into
// receives, each followed by a receive that gives nothing when the fuzzer says so, framed and
// routed into small queues. The first byte sets the receive size and how often one times
// out; the same bytes also go to the simulator's login decoder.

#include <cstddef>
#include <cstdint>
#include <span>

#include "client-api/observer/obs_protocol.hpp"
#include "client-api/observer/obs_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    const auto login = zx::api::decode_observer_login(bytes);
    static_cast<void>(login);

    const std::size_t piece = (data[0] & 0x3F) + 1;
    const std::size_t quiet_every = (data[0] >> 6) == 0 ? 0 : (data[0] >> 6) + 1;
    std::span<const std::byte> rest = bytes.subspan(1);

    // Small queues, so that full queues drop records as the real reader must.
    auto [senders, receivers] = zx::api::observer_queues(2);
    // No one waits on the queues here, so there is no wake-up to raise.
    const zx::api::ObserverQueues queues{std::move(senders), nullptr};
    zx::net::FrameReader reader = zx::api::observer_frame_reader();
    for (std::size_t n = 1; !rest.empty(); ++n) {
        const auto part = rest.first(std::min(piece, rest.size()));
        rest = rest.subspan(part.size());
        reader.feed(part, zx::net::Clock::time_point{});
        for (;;) {
            auto taken = zx::api::take_observer_message(reader, queues);
            if (!taken) return 0;  // the reader ends
            if (!*taken) break;
        }
        if (quiet_every != 0 && n % quiet_every == 0 &&
            !zx::api::observer_receive_timed_out(reader)) {
            return 0;
        }
    }
    return 0;
}
