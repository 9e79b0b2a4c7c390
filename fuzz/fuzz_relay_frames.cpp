// Relay bytes as the market receiver takes them: cut into receives, framed by the reader,
// checked and routed, queued in place in the receive blocks (small queues, so records are
// dropped as well), and read back by a consumer that lags behind. The first byte sets the
// receive size; the rest is the stream.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "client-api/feed/record_queue.hpp"
#include "client-api/feed/records.hpp"
#include "client-api/feed/relay_frame.hpp"
#include "client-api/net/frame_reader.hpp"

namespace {

using namespace zx::api;

constexpr std::size_t kRecordSizes[] = {0, wire::size_of<BookSnapshot>, wire::size_of<FillReport>,
                                        wire::size_of<TradePrint>, wire::size_of<PortfolioUpdate>};

template <class T>
void read_back(RecordReceiver<T>& q, std::size_t n) {
    q.drain(n, [](wire::View<T> v) {
        const T decoded = v.decode();
        static_cast<void>(decoded);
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
    auto [snap_tx, snap_rx] = record_queue<BookSnapshot>(4);
    auto [fill_tx, fill_rx] = record_queue<FillReport>(4);
    auto [trade_tx, trade_rx] = record_queue<TradePrint>(4);
    auto [port_tx, port_rx] = record_queue<PortfolioUpdate>(4);
    std::vector<const std::byte*> lists[4];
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
            if (routed.route == Route::Drop) {
                if (!routed.record.empty()) __builtin_trap();
                continue;
            }
            if (routed.record.size() != kRecordSizes[static_cast<std::size_t>(routed.route)]) {
                __builtin_trap();  // routing promised the record's full size
            }
            lists[static_cast<std::size_t>(routed.route) - 1].push_back(routed.record.data());
        }
        snap_tx.offer(reader.block(), lists[0]);
        fill_tx.offer(reader.block(), lists[1]);
        trade_tx.offer(reader.block(), lists[2]);
        port_tx.offer(reader.block(), lists[3]);
        for (auto& l : lists)
            l.clear();
        read_back(snap_rx, 1);
        read_back(fill_rx, 2);
        read_back(trade_rx, 3);
        read_back(port_rx, 4);
        if (broken) break;
    }
    read_back(snap_rx, 4);
    return 0;
}
