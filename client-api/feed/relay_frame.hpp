#pragma once
// Framing rules of the relay stream: a 4-byte length before each message, which lengths are
// acceptable, and which queue, if any, one message goes to. Pure functions over bytes.

#include <cstddef>
#include <cstdint>
#include <span>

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

enum class Route : std::uint8_t { Drop, BookSnapshot, FillReport, TradePrint, PortfolioUpdate };

struct Routed {
    Route route = Route::Drop;
    // The record's fixed bytes (the start of the payload); empty when dropped.
    std::span<const std::byte> record;
};

// Checks one message (the frame without its length prefix): magic, version 2 or 3, a relay
// kind 200..203 and a payload at least the record's size. Anything else is dropped.
Routed route_relay_message(std::span<const std::byte> message);

}  // namespace zx::api
