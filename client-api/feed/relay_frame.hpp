#pragma once
// Framing rules of the relay stream: a 4-byte length before each message, which lengths are
// acceptable, and which queue, if any, one message goes to. Pure functions over bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "client-api/feed/records.hpp"
#include "client-api/net/frame_reader.hpp"
#include "client-api/wire/bytes.hpp"
#include "common/error.hpp"

namespace zx::api {

inline constexpr std::uint32_t kMaxRelayFrame = 65536;

// A length prefix outside 1..65536 cannot be resynchronised and ends the connection.
constexpr bool valid_frame_len(std::uint32_t frame_len) {
    return frame_len >= 1 && frame_len <= kMaxRelayFrame;
}

// The relay's frames for net::FrameReader: the message after its length prefix.
struct RelayFraming {
    static constexpr std::size_t kHeader = 4;
    Result<net::FrameSize> size(std::span<const std::byte> head) const {
        const auto frame_len = wire::load<std::uint32_t>(head.data(), 0);
        if (!valid_frame_len(frame_len)) return fail("invalid frame length");
        return net::FrameSize{kHeader + frame_len, kHeader};
    }
};

// The records the relay carries to its consumer, each to the queue of its place here.
using RelayRecords = wire::KindList<BookSnapshot, FillReport, TradePrint, PortfolioUpdate>;

struct Routed {
    // The record's place in RelayRecords; RelayRecords::count when the message is dropped.
    std::size_t at = RelayRecords::count;
    // The record's fixed bytes (the start of the payload); empty when dropped.
    std::span<const std::byte> record;

    bool dropped() const { return at == RelayRecords::count; }
};

// Checks one message (the frame without its length prefix): magic, version 2 or 3, a kind of
// RelayRecords and a payload at least the record's size. Anything else is dropped.
Routed route_relay_message(std::span<const std::byte> message);

// Calls f(wire::View<T>) on the routed record, T its type; nothing for a dropped message.
template <class F>
void visit_record(const Routed& routed, F&& f) {
    (void)RelayRecords::visit(
        routed.at, [&]<class T>(std::type_identity<T>) { f(wire::View<T>(routed.record.data())); });
}

}  // namespace zx::api
