// Relay bytes as the market receiver takes them: cut into receives, framed by the reader,
// checked and routed, queued in place in the receive blocks (small queues, so records are
// dropped as well), and read back by a consumer that lags behind. The first byte sets the
// receive size; the rest is the stream.

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "client-api/feed/record_queue.hpp"
#include "client-api/feed/records.hpp"
#include "client-api/feed/relay_frame.hpp"
#include "client-api/feed/relay_receiver.hpp"
#include "client-api/net/frame_reader.hpp"

namespace {

using namespace zx::api;

// Each queue's consumer reads a few records a round, the later kinds more, so queues fill.
void read_back(RelayQueueEnds& ends, std::size_t extra) {
    RelayRecords::for_each([&]<class T>(std::type_identity<T>) {
        ends.of<T>().drain(RelayRecords::index_of<T> + extra, [](wire::View<T> v) {
            const T decoded = v.decode();
            static_cast<void>(decoded);
        });
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = data[0] % 97 + 1;
    std::span<const std::byte> rest(reinterpret_cast<const std::byte*>(data) + 1, size - 1);

    zx::net::FrameReaderOptions options;
    options.capacity = 4 + kMaxRelayFrame;
    options.min_room = 1024;
    zx::net::FrameReader reader(options);
    auto [queues, ends] = make_relay_queues(4);
    std::vector<const std::byte*> lists[RelayRecords::count];
    const auto now = zx::net::Clock::time_point{};

    while (!rest.empty()) {
        const auto part = rest.first(std::min(piece, rest.size()));
        rest = rest.subspan(part.size());
        reader.feed(part, now);
        bool broken = false;
        for (;;) {
            auto frame = reader.next(RelayFraming{});
            if (!frame) {
                broken = true;  // the receiver disconnects here
                break;
            }
            if (!*frame) break;
            const auto routed = route_relay_message(**frame);
            if (routed.dropped()) {
                if (!routed.record.empty()) __builtin_trap();
                continue;
            }
            if (routed.record.size() != RelayRecords::sizes[routed.at]) {
                __builtin_trap();  // routing promised the record's full size
            }
            lists[routed.at].push_back(routed.record.data());
        }
        RelayRecords::for_each([&]<class T>(std::type_identity<T>) {
            auto& list = lists[RelayRecords::index_of<T>];
            queues.of<T>().offer(reader.block(), list);
            list.clear();
        });
        read_back(ends, 1);
        if (broken) break;
    }
    read_back(ends, 4);
    return 0;
}
