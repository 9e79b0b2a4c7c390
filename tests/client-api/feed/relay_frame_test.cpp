#include "client-api/feed/relay_frame.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/client-api/feed/golden.hpp"

namespace zx::api {
namespace {

std::vector<std::byte> relay_message(std::uint16_t magic, std::uint16_t kind, std::uint16_t version,
                                     std::size_t payload) {
    auto b = golden::blank(24 + payload);
    golden::put(b, 0, 2, magic);
    golden::put(b, 2, 2, kind);
    golden::put(b, 4, 4, 9999);  // a wrong payload_len must not matter
    golden::put(b, 16, 2, version);
    for (std::size_t i = 0; i < payload; ++i)
        b[24 + i] = static_cast<std::byte>(i & 0xff);
    return b;
}

TEST(RelayFrame, LengthPrefixBounds) {
    struct Case {
        std::uint32_t len;
        bool ok;
    };
    for (auto c : {Case{0, false}, Case{1, true}, Case{24, true}, Case{65536, true},
                   Case{65537, false}, Case{0xFFFF'FFFF, false}}) {
        EXPECT_EQ(valid_frame_len(c.len), c.ok) << c.len;
    }
}

TEST(RelayFrame, RoutesOrDropsEachMessage) {
    struct Case {
        std::string name;
        std::vector<std::byte> bytes;
        Route route;
        std::size_t record;
    };
    const std::vector<Case> cases = {
        {"snapshot", relay_message(0xBEEF, 200, 2, 496), Route::BookSnapshot, 496},
        {"snapshot with extra bytes", relay_message(0xBEEF, 200, 2, 500), Route::BookSnapshot, 496},
        {"short snapshot", relay_message(0xBEEF, 200, 2, 495), Route::Drop, 0},
        {"fill", relay_message(0xBEEF, 201, 2, 96), Route::FillReport, 96},
        {"trade", relay_message(0xBEEF, 202, 3, 56), Route::TradePrint, 56},
        {"header-only trade", relay_message(0xBEEF, 202, 2, 0), Route::Drop, 0},
        {"portfolio", relay_message(0xBEEF, 203, 2, 60), Route::PortfolioUpdate, 56},
        {"version 3", relay_message(0xBEEF, 200, 3, 496), Route::BookSnapshot, 496},
        {"version 4", relay_message(0xBEEF, 200, 4, 496), Route::Drop, 0},
        {"version 0", relay_message(0xBEEF, 200, 0, 496), Route::Drop, 0},
        {"version 1", relay_message(0xBEEF, 200, 1, 496), Route::Drop, 0},
        {"bad magic", relay_message(0xEFBE, 200, 2, 496), Route::Drop, 0},
        {"kind 204", relay_message(0xBEEF, 204, 2, 56), Route::Drop, 0},
        {"kind 207", relay_message(0xBEEF, 207, 2, 72), Route::Drop, 0},
        {"kind 199", relay_message(0xBEEF, 199, 2, 496), Route::Drop, 0},
        {"kind 10", relay_message(0xBEEF, 10, 2, 64), Route::Drop, 0},
        {"shorter than a header", golden::blank(23), Route::Drop, 0},
        {"empty", {}, Route::Drop, 0},
    };
    for (const auto& c : cases) {
        const auto r = route_relay_message(c.bytes);
        EXPECT_EQ(r.route, c.route) << c.name;
        EXPECT_EQ(r.record.size(), c.record) << c.name;
        if (!r.record.empty()) {
            EXPECT_EQ(r.record.data(), c.bytes.data() + 24) << c.name;
        }
    }
}

}  // namespace
}  // namespace zx::api
