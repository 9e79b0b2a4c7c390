// Walks relay bytes as the market receiver does: length prefix, frame check, route, then the
// record decoders its consumers apply to whatever was queued.

#include <cstddef>
#include <cstdint>
#include <span>

#include "client-api/feed/records.hpp"
#include "client-api/feed/relay_frame.hpp"
#include "client-api/wire/bytes.hpp"

namespace {

using namespace zx::api;

template <class View>
void decode_record(std::span<const std::byte> record) {
    const auto v = View::view(record);
    if (!v) __builtin_trap();  // routing promised the record's full size
    const auto decoded = decode(*v);
    static_cast<void>(decoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::byte> rest(reinterpret_cast<const std::byte*>(data), size);
    while (rest.size() >= 4) {
        const std::uint32_t frame_len = wire::load<std::uint32_t>(rest.data(), 0);
        if (!valid_frame_len(frame_len)) break;  // the receiver disconnects here
        rest = rest.subspan(4);
        if (rest.size() < frame_len) break;  // the receiver waits for the rest
        const auto routed = route_relay_message(rest.first(frame_len));
        rest = rest.subspan(frame_len);
        switch (routed.route) {
            case Route::BookSnapshot:
                decode_record<BookSnapshotView>(routed.record);
                break;
            case Route::FillReport:
                decode_record<FillReportView>(routed.record);
                break;
            case Route::TradePrint:
                decode_record<TradePrintView>(routed.record);
                break;
            case Route::PortfolioUpdate:
                decode_record<PortfolioUpdateView>(routed.record);
                break;
            case Route::Drop:
                if (!routed.record.empty()) __builtin_trap();
                break;
        }
    }
    return 0;
}
