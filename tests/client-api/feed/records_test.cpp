/*
 * Pins the byte layout of the feed records and message header by comparing the codecs with images
 * built by hand. Each record has an image function, which writes its fields at table offsets, and
 * a value holding the same numbers; the two must be changed together. check_layout takes such a
 * pair through decoding and encoding, so a wrong offset cannot hide behind an encoder and decoder
 * that agree with each other. The header tests work the same way on the 24-byte header and on a
 * whole length-prefixed frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "client-api/feed/encode.hpp"
#include "client-api/feed/header.hpp"
#include "tests/client-api/feed/golden.hpp"

namespace zx::api {
namespace {

using golden::blank;
using golden::put;

template <class Bytes>
std::vector<std::byte> as_vector(const Bytes& b) {
    // std::byte cannot be built from an iterator, so the braces pick the iterator-pair constructor
    // and copy the range, not a two-element list.
    return {b.begin(), b.end()};
}

// Fields of each record at their table offsets. Fills every unread byte with `fill` first.
std::vector<std::byte> book_image(std::uint8_t fill) {
    // Bytes 25-31, 400-415 and 464-495 are never written below, so they keep `fill` and must not
    // affect decoding.
    auto b = blank(496, fill);
    put(b, 0, 8, 0x1111'2222'3333'4444);   // opaque_0
    put(b, 8, 8, 42);                      // asset_id
    put(b, 16, 8, 0x5555'6666'7777'8888);  // opaque_16
    put(b, 24, 1, 4);                      // session_state
    // Price and quantity alternate in 16-byte levels: the last bid sits at 176 and 184, so the
    // asks start at 192 and end at 352. Each level has its own numbers, so a wrong stride or
    // swapped sides shows up.
    for (std::size_t i = 0; i < 10; ++i) {
        put(b, 32 + 16 * i, 8, 1'000'000 - i * 100);   // bid price
        put(b, 40 + 16 * i, 8, 10 + i);                // bid quantity
        put(b, 192 + 16 * i, 8, 1'000'100 + i * 100);  // ask price
        put(b, 200 + 16 * i, 8, 20 + i);               // ask quantity
    }
    // The bytes run from 0x80 to 0xAF without repeating, so a copy shifted by even one byte
    // compares unequal.
    for (std::size_t i = 0; i < 48; ++i)
        put(b, 352 + i, 1, 0x80 + i);       // opaque_352
    put(b, 416, 8, 0xFFFF'FFFF'FFFF'FFF0);  // amount_a
    put(b, 424, 8, 0x20);                   // amount_b
    put(b, 432, 8, 7);                      // volume_a
    put(b, 440, 8, 8);                      // volume_b
    put(b, 448, 8, 9);                      // trades_a
    put(b, 456, 8, 10);                     // trades_b
    return b;
}

// Must mirror book_image number for number; level 9, for example, is 999'100 x 19 on the bid side
// and 1'000'900 x 29 on the ask side.
BookSnapshot book_value() {
    BookSnapshot s;
    s.opaque_0 = 0x1111'2222'3333'4444;
    s.asset_id = 42;
    s.opaque_16 = 0x5555'6666'7777'8888;
    s.session_state = 4;
    for (std::uint64_t i = 0; i < 10; ++i) {
        s.bids[i] = {1'000'000 - i * 100, 10 + i};
        s.asks[i] = {1'000'100 + i * 100, 20 + i};
    }
    for (std::size_t i = 0; i < 48; ++i)
        s.opaque_352[i] = static_cast<std::uint8_t>(0x80 + i);
    s.amount_a = 0xFFFF'FFFF'FFFF'FFF0;
    s.amount_b = 0x20;
    s.volume_a = 7;
    s.volume_b = 8;
    s.trades_a = 9;
    s.trades_b = 10;
    return s;
}

// The gaps include single bytes next to real fields: 24 lies just before side and 27 just after
// liquidity, so reading either a byte off or too wide picks up the noise.
std::vector<std::byte> fill_image(std::uint8_t fill) {
    auto b = blank(96, fill);
    put(b, 8, 8, 7001);                        // user_id
    put(b, 16, 8, 100'005);                    // asset_id
    put(b, 25, 1, 1);                          // side
    put(b, 26, 1, 1);                          // liquidity
    put(b, 32, 8, 300);                        // quantity
    put(b, 40, 8, 1'234'567);                  // price
    put(b, 64, 8, 1'700'000'000'123'456'789);  // ts_ns
    put(b, 80, 2, 0xBEAD);                     // account_slot
    return b;
}

const FillReport kFill{.user_id = 7001,
                       .asset_id = 100'005,
                       .side = 1,
                       .liquidity = 1,
                       .quantity = 300,
                       .price = 1'234'567,
                       .ts_ns = 1'700'000'000'123'456'789,
                       .account_slot = 0xBEAD};

// The record starts with eight unread bytes, so price is at 8 rather than 0; bytes 41-55 after
// side are unread too.
std::vector<std::byte> trade_image(std::uint8_t fill) {
    auto b = blank(56, fill);
    put(b, 8, 8, 995'000);                     // price
    put(b, 16, 8, 12);                         // quantity
    put(b, 24, 8, 3);                          // asset_id
    put(b, 32, 8, 1'700'000'000'000'000'001);  // ts_ns
    put(b, 40, 1, 2);                          // side
    return b;
}

const TradePrint kTrade{
    .price = 995'000, .quantity = 12, .asset_id = 3, .ts_ns = 1'700'000'000'000'000'001, .side = 2};

// Negative amounts go in as two's complement: -17 becomes 0xFFFF'FFFF'FFFF'FFEF, stored as EF
// followed by seven FF bytes, and must decode to -17 again.
std::vector<std::byte> portfolio_image(std::uint8_t fill) {
    auto b = blank(56, fill);
    put(b, 0, 8, 7001);                                           // user_id
    put(b, 8, 8, 9);                                              // asset_id
    put(b, 16, 8, static_cast<std::uint64_t>(-5'000'000'000LL));  // cash
    put(b, 24, 8, 250);                                           // frozen_cash
    put(b, 32, 8, static_cast<std::uint64_t>(-17LL));             // inventory
    put(b, 40, 8, 3);                                             // frozen_inventory
    return b;
}

const PortfolioUpdate kPortfolio{.user_id = 7001,
                                 .asset_id = 9,
                                 .cash = -5'000'000'000,
                                 .frozen_cash = 250,
                                 .inventory = -17,
                                 .frozen_inventory = 3};

// Byte 33 between status and reason is unread, so the two cannot be treated as adjacent bytes.
std::vector<std::byte> ack_image(std::uint8_t fill) {
    auto b = blank(72, fill);
    put(b, 0, 8, 0xABCDEF);  // order_id
    put(b, 16, 8, 11);       // asset_id
    put(b, 32, 1, 4);        // status
    put(b, 34, 1, 17);       // reason
    return b;
}

const OrderAck kAck{.order_id = 0xABCDEF, .asset_id = 11, .status = 4, .reason = 17};

// Decodes the image (exact, with noise in the unread bytes, and with trailing bytes),
// encodes the value back and compares with the zero-filled image; a short image has no view.
template <class View, class Value, class ImageFn>
void check_layout(ImageFn image, const Value& value, std::size_t size) {
    // The zero pass checks the plain image; the 0xA5 pass fails if decoding lets an unread byte
    // into the value.
    for (std::uint8_t noise : {std::uint8_t{0}, std::uint8_t{0xA5}}) {
        auto bytes = image(noise);
        ASSERT_EQ(bytes.size(), size);
        auto v = View::over(bytes);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(decode(*v), value) << "noise " << int(noise);

        // Growing the vector may move its bytes, so `v` is not used from here on and a new view is
        // taken.
        bytes.resize(size + 9, std::byte{0x5A});
        EXPECT_EQ(decode(*View::over(bytes)), value) << "with trailing bytes";

        // One byte short of the record, for example 495 for a book, is the closest length that
        // must be refused.
        bytes.resize(size - 1);
        EXPECT_FALSE(View::over(bytes).has_value());
    }
    // Encoding starts from the value alone, so unread bytes have to come out as zero; hence the
    // comparison with image(0).
    EXPECT_EQ(as_vector(encode(value)), image(0));
}

TEST(FeedLayouts, BookSnapshot) {
    check_layout<BookSnapshotView>(book_image, book_value(), 496);
}
TEST(FeedLayouts, FillReport) {
    check_layout<FillReportView>(fill_image, kFill, 96);
}
TEST(FeedLayouts, TradePrint) {
    check_layout<TradePrintView>(trade_image, kTrade, 56);
}
TEST(FeedLayouts, PortfolioUpdate) {
    check_layout<PortfolioUpdateView>(portfolio_image, kPortfolio, 56);
}
TEST(FeedLayouts, OrderAck) {
    check_layout<OrderAckView>(ack_image, kAck, 72);
}

// The header is read from an image whose bytes 18-23 hold noise, then written and compared byte
// for byte. MessageHeader lists the version last, after the eight-byte field at offset 8, just as
// they lie in the image.
TEST(FeedHeader, ReadsAndWritesTheFixedFields) {
    auto image = blank(24, 0xA5);
    put(image, 0, 2, 0xBEEF);
    put(image, 2, 2, 203);
    put(image, 4, 4, 0x01020304);
    put(image, 16, 2, 3);
    put(image, 8, 8, 0x1122'3344'5566'7788);
    auto h = FeedHeader::over(image);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->decode(), (MessageHeader{0xBEEF, 203, 0x01020304, 0x1122'3344'5566'7788, 3}));
    EXPECT_FALSE(FeedHeader::over(std::span(image).first(23)).has_value());

    // As the client sends it: unread bytes zero, version 2.
    auto expected = blank(24);
    put(expected, 0, 2, 0xBEEF);
    put(expected, 2, 2, 10);
    put(expected, 4, 4, 64);
    put(expected, 16, 2, 2);
    // Starting from 0xFF proves that write_header clears the bytes it has no field for, instead of
    // leaving what the buffer held.
    std::vector<std::byte> written(24, std::byte{0xFF});
    write_header(std::span<std::byte, 24>(written.data(), 24), 10, 64);
    EXPECT_EQ(written, expected);
}

// The byte already in `out` shifts every offset by one: length at 1, header at 5, payload at 29.
// Header fields are therefore at 5 plus their own offset, such as the version at 5 + 16 = 21.
TEST(FeedHeader, FrameWriterPrefixesLengthAndHeader) {
    const std::vector<std::byte> payload(56, std::byte{0x11});
    std::vector<std::byte> out{std::byte{0x77}};  // appends after what is there
    append_frame(out, 202, payload, 3);
    ASSERT_EQ(out.size(), 1u + 4 + 24 + 56);
    auto expected = blank(1 + 4 + 24 + 56);
    put(expected, 0, 1, 0x77);
    // The prefix counts header and payload but not its own four bytes: 24 + 56 = 80. The header's
    // length field at 9 counts the payload only, 56.
    put(expected, 1, 4, 80);
    put(expected, 5, 2, 0xBEEF);
    put(expected, 7, 2, 202);
    put(expected, 9, 4, 56);
    put(expected, 21, 2, 3);
    std::ranges::copy(payload, expected.begin() + 1 + 4 + 24);
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace zx::api
