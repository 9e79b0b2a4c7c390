/*
 * Checks the trading messages byte by byte: encoded commands against literal byte lists, the login
 * through loads at fixed offsets, and the ready check by altering one byte of a good message at a
 * time. The ready messages come from the server-side encoder, so that encoder and the client's
 * check are tested against each other. Expected numbers are literals, so a changed protocol
 * constant fails here.
 */
#include "client-api/trading/wire.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client-api/trading/server_wire.hpp"
#include "client-api/wire/bytes.hpp"
#include "tests/client-api/trading/scripted_ingress.hpp"

namespace zx::api::trading {
namespace {

// Takes unsigned so the lists can hold plain integer literals, which do not convert to std::byte
// by themselves. Each value must fit in one byte, since the cast drops higher bits.
std::vector<std::byte> wire_bytes(std::initializer_list<unsigned> v) {
    std::vector<std::byte> out;
    for (unsigned b : v)
        out.push_back(static_cast<std::byte>(b));
    return out;
}

TEST(TradingWire, CommandsHaveTheirExactBytes) {
    // Cancel of order 9 in account slot 2, admitted as request 5.
    const auto cancel = encode_command(CancelOrder{2, 9}, 5);
    // payload_len counts what follows the first 24 bytes: request id, slot and order id, 3 * 8 =
    // 24, for 48 bytes in all.
    EXPECT_EQ(cancel.bytes,
              wire_bytes({0xEF, 0xBE, 101, 0, 24, 0, 0, 0,  // magic, kind, payload_len
                          0,    0,    0,   0, 0,  0, 0, 0,  // zero
                          3,    0,    0,   0, 0,  0, 0, 0,  // version, zero
                          5,    0,    0,   0, 0,  0, 0, 0,  // request_id
                          2,    0,    0,   0, 0,  0, 0, 0,  // account_slot
                          9,    0,    0,   0, 0,  0, 0, 0}));
    EXPECT_EQ(cancel.keys, (std::vector<RequestKey>{{5, 2}}));

    // Eight different bytes in the request id show the little-endian order. The default slot is 0,
    // and the payload is 2 * 8 = 16 bytes.
    const auto snap = encode_command(SnapshotRequest{}, 0x0102030405060708);
    EXPECT_EQ(snap.bytes, wire_bytes({0xEF, 0xBE, 103,  0,    16,   0,    0,    0,     //
                                      0,    0,    0,    0,    0,    0,    0,    0,     //
                                      3,    0,    0,    0,    0,    0,    0,    0,     //
                                      0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  //
                                      0,    0,    0,    0,    0,    0,    0,    0}));
    EXPECT_EQ(snap.keys, (std::vector<RequestKey>{{0x0102030405060708, 0}}));
}

TEST(TradingWire, LoginCarriesTheScopeAndToken) {
    // The payload of 56 is runtime 8, epoch 16, book 8, user 8 and token 16, which leaves no room
    // for the scope's fifth value, 99.
    ConnectionScope scope{11, testing::epoch_bytes(), 7, 42, 99};
    Bytes16 token{};
    token.fill(0x5A);
    const auto login = encode_login(scope, token);
    const std::byte* p = login.data();
    EXPECT_EQ(wire::load<std::uint16_t>(p, 0), 0xBEEF);
    EXPECT_EQ(wire::load<std::uint16_t>(p, 2), 10);
    EXPECT_EQ(wire::load<std::uint32_t>(p, 4), 56u);
    EXPECT_EQ(wire::load<std::uint64_t>(p, 8), 0u);
    EXPECT_EQ(wire::load<std::uint16_t>(p, 16), 3);
    EXPECT_EQ(wire::load<std::uint64_t>(p, 24), 11u);
    EXPECT_EQ(std::memcmp(p + 32, scope.boot_epoch.data(), 16), 0);
    EXPECT_EQ(wire::load<std::uint64_t>(p, 48), 7u);
    EXPECT_EQ(wire::load<std::uint64_t>(p, 56), 42u);
    EXPECT_EQ(std::memcmp(p + 64, token.data(), 16), 0);
}

TEST(TradingWire, ReadyMustMatchHeaderAndScope) {
    const ConnectionScope scope{11, testing::epoch_bytes(), 7, 42, 99};
    const LoginRequest login{11, testing::epoch_bytes(), 7, 42, {}};
    struct Row {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
        const char* error;  // nullptr: accepted
    };
    // Each row overwrites one byte. The first writes back the 0xEF already there, as a control;
    // "boot epoch" hits the middle of the epoch at 32 to 47, where 0xA8 stood.
    const Row rows[] = {
        {"as sent", 0, 0xEF, nullptr},
        {"ignored batch bytes", 9, 0x77, nullptr},
        {"ignored tail of header", 20, 0x77, nullptr},
        {"magic", 0, 0xEE, "invalid TradingReady header"},
        {"kind 14", 2, 14, "invalid TradingReady header"},
        {"payload_len 41", 4, 41, "invalid TradingReady header"},
        {"version 2", 16, 2, "invalid TradingReady header"},
        {"runtime", 24, 12, "TradingReady scope mismatch"},
        {"boot epoch", 40, 0, "TradingReady scope mismatch"},
        {"book", 48, 8, "TradingReady scope mismatch"},
        {"user", 56, 43, "TradingReady scope mismatch"},
    };
    for (const Row& r : rows) {
        // Encoded afresh for each row, so changes do not add up.
        auto ready = encode_ready(login);
        ready[r.offset] = static_cast<std::byte>(r.value);
        const auto result = check_ready(ready, scope);
        if (r.error == nullptr) {
            EXPECT_TRUE(result) << r.what;
        } else {
            // Must be an ASSERT, because the next line reads error(), which needs a failed result.
            ASSERT_FALSE(result) << r.what;
            EXPECT_EQ(result.error().message(), r.error) << r.what;
        }
    }
}

}  // namespace
}  // namespace zx::api::trading
