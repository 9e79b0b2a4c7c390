/*
 * Pins the observer wire format byte by byte and checks how a stream is cut into messages and
 * turned into records. The login tests compare encoded bytes with literal offsets and then decode
 * them again. The framing test feeds bare headers and checks how many bytes each one claims. The
 * payload tests route whole messages to a record or to the empty value, and the last one also
 * passes them through the frame reader into the queues.
 */
#include "client-api/observer/obs_protocol.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "client-api/feed/encode.hpp"
#include "client-api/observer/obs_reader.hpp"

namespace zx::api {
namespace {

// Reads a little-endian number of up to 8 bytes by shifting, so the result does not depend on the
// host's byte order: EF BE gives 0xBEEF.
std::uint64_t le(const std::byte* p, std::size_t width) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < width; ++i)
        v |= std::to_integer<std::uint64_t>(p[i]) << (8 * i);
    return v;
}

// Builds a header with any magic. The normal writer fills it first, and the first two bytes are
// then overwritten, low byte first; the other order would lose the chosen magic.
std::array<std::byte, kFeedHeaderSize> header(std::uint16_t magic, std::uint16_t k,
                                              std::uint32_t len) {
    std::array<std::byte, kFeedHeaderSize> h{};
    write_header(h, k, len);
    h[0] = static_cast<std::byte>(magic & 0xff);
    h[1] = static_cast<std::byte>(magic >> 8);
    return h;
}

TEST(ObserverLogin, EveryFieldAtItsOffsetAndTheRestZero) {
    ObserverLogin login;
    for (std::size_t i = 0; i < login.token.size(); ++i)
        login.token[i] = static_cast<std::uint8_t>(0xA0 + i);
    // Eight different bytes, so a swapped or truncated field cannot pass by chance.
    login.user_id = 0x0102030405060708;
    login.ts_ns = 1'700'000'000'123'456'789;
    const ObserverLoginBytes b = encode_observer_login(login);

    ASSERT_EQ(b.size(), 88u);
    EXPECT_EQ(le(&b[0], 2), 0xBEEFu);
    EXPECT_EQ(le(&b[2], 2), 10u);
    EXPECT_EQ(le(&b[4], 4), 64u);
    EXPECT_EQ(le(&b[16], 2), 2u);
    for (std::size_t i = 0; i < 16; ++i)
        EXPECT_EQ(std::to_integer<int>(b[24 + i]), 0xA0 + static_cast<int>(i));
    EXPECT_EQ(le(&b[56], 8), login.user_id);
    EXPECT_EQ(le(&b[64], 8), login.ts_ns);
    // Half-open ranges. Together with the fields checked above they cover all 88 bytes, so a stray
    // write anywhere in the login is caught.
    const std::pair<std::size_t, std::size_t> zero_ranges[] = {
        {8, 16}, {18, 24}, {40, 56}, {72, 88}};
    for (const auto& [from, to] : zero_ranges) {
        for (std::size_t i = from; i < to; ++i)
            EXPECT_EQ(b[i], std::byte{0}) << "byte " << i;
    }

    EXPECT_EQ(decode_observer_login(b), login);
}

TEST(ObserverLogin, DecodeRefusesOtherMessages) {
    // Each variant below differs from this valid login in one respect only, so each refusal can be
    // put down to that one check: kind 11 for 10, a damaged magic, length 63 for 64, or a missing
    // last byte.
    const ObserverLoginBytes good = encode_observer_login({{1}, 7, 9});
    auto wrong_kind = good;
    wrong_kind[2] = std::byte{11};
    auto wrong_magic = good;
    wrong_magic[0] = std::byte{0};
    auto short_len = good;
    short_len[4] = std::byte{63};
    EXPECT_FALSE(decode_observer_login(wrong_kind));
    EXPECT_FALSE(decode_observer_login(wrong_magic));
    EXPECT_FALSE(decode_observer_login(short_len));
    EXPECT_FALSE(decode_observer_login(std::span(good).first(87)));
}

TEST(ObserverLogin, TimestampIsNanosecondsOrTheMarkerBeforeTheEpoch) {
    using namespace std::chrono;
    const system_clock::time_point epoch{};
    EXPECT_EQ(login_timestamp(epoch), 0u);
    // The final 1 guards full precision: at this size a double can only hold steps of 256 ns.
    EXPECT_EQ(login_timestamp(epoch + nanoseconds(1'700'000'000'000'000'001)),
              1'700'000'000'000'000'001u);
    EXPECT_EQ(login_timestamp(epoch - nanoseconds(1)), 0xDEADC0DEDEADC0DEu);
}

TEST(ObserverFraming, SizeFollowsMagicAndAnnouncedLength) {
    // With a good magic the total is 24 plus the announced length, so 96 gives 120. The limit
    // applies to the payload alone, which is why 1048576 still passes. The largest 32-bit length
    // must be refused too; adding 24 to it in 32 bits would wrap around to 23.
    const struct {
        std::uint16_t magic, kind;
        std::uint32_t len;
        std::size_t total;  // 0: the stream is broken
    } rows[] = {
        {0xBEEF, 201, 96, 120},
        {0xBEEF, 202, 0, 24},
        {0xBEEF, 999, 5, 29},  // unknown kinds are read, then discarded
        {0xBEEF, 201, 1u << 20, 24 + (1u << 20)},
        {0xBEEF, 201, (1u << 20) + 1, 0},
        {0xBEEF, 201, 0xFFFFFFFF, 0},
        {0xEFBE, 201, 96, 24},          // the header alone, skipped
        {0x0000, 201, 0xFFFFFFFF, 24},  // a bad magic never trusts its length
    };
    for (const auto& r : rows) {
        const auto size = ObserverFraming{}.size(header(r.magic, r.kind, r.len));
        if (r.total == 0) {
            ASSERT_FALSE(size) << r.len;
            EXPECT_EQ(size.error().message(), "announced payload of " + std::to_string(r.len) +
                                                  " bytes exceeds the 1048576 byte limit");
            continue;
        }
        ASSERT_TRUE(size) << r.magic << " " << r.kind << " " << r.len;
        EXPECT_EQ(size->total, r.total) << r.magic << " " << r.kind << " " << r.len;
        EXPECT_EQ(size->skip, 0u);
    }
}

TEST(ObserverPayload, RoutesTheThreeKindsFromTheirMinimumLength) {
    FillReport fill{.user_id = 5, .asset_id = 3, .side = 1, .quantity = 9, .price = 12345};
    PortfolioUpdate holding{.user_id = 5, .asset_id = 3, .cash = -7, .inventory = 2};
    OrderAck ack{.order_id = 12, .asset_id = 3, .status = 4, .reason = 7};
    // Cuts or pads an encoded record to n bytes. The padding is 0xEE, not zero, so a decoder that
    // read past the record would pick up visible rubbish.
    auto sized = [](auto bytes, std::size_t n) {
        std::vector<std::byte> v(n, std::byte{0xEE});
        std::copy_n(bytes.begin(), std::min(n, bytes.size()), v.begin());
        return v;
    };
    // The least payload is 96 bytes for kind 201, 56 for 203 and 72 for 207. Anything shorter
    // yields no record at all, never a partly filled one.
    const struct {
        std::uint16_t kind;
        std::vector<std::byte> payload;
        ObserverRecord expected;
    } rows[] = {
        {201, sized(encode(fill), 96), fill},
        {201, sized(encode(fill), 100), fill},  // the extra bytes are ignored
        {201, sized(encode(fill), 90), std::monostate{}},
        {203, sized(encode(holding), 56), holding},
        {203, sized(encode(holding), 55), std::monostate{}},
        {207, sized(encode(ack), 72), ack},
        {207, sized(encode(ack), 71), std::monostate{}},
        {202, sized(encode(fill), 96), std::monostate{}},  // a relay kind, not ours
        {200, sized(encode(fill), 96), std::monostate{}},
        {10, sized(encode(fill), 96), std::monostate{}},
    };
    for (const auto& r : rows) {
        std::vector<std::byte> message;
        append_message(message, r.kind, r.payload);
        EXPECT_EQ(route_observer_message(message), r.expected) << r.kind << "/" << r.payload.size();
    }
    std::vector<std::byte> bad_magic;
    append_message(bad_magic, 201, encode(fill));
    // Kind and payload stay valid, so the magic alone causes the refusal.
    bad_magic[0] = std::byte{0};
    EXPECT_EQ(route_observer_message(bad_magic), ObserverRecord{});
}

// Whatever the list holds is decoded by its kind, refused one byte short, and queued by the
// reader in its own queue, with nothing else to add for a new record.
TEST(ObserverPayload, EveryListedRecordIsRoutedAndQueuedByItsTable) {
    auto [senders, receivers] = observer_queues(4);
    const ObserverQueues queues{std::move(senders), nullptr};
    net::FrameReader reader = observer_frame_reader();
    std::vector<std::uint16_t> seen;
    // The lambda runs once per listed type, which arrives as an empty tag object. A failed ASSERT
    // leaves only that one call; its kind is then missing from the list checked at the end.
    ObserverRecords::for_each([&]<class T>(std::type_identity<T>) {
        const T widest = wire::saturated<T>();
        std::vector<std::byte> message;
        append_message(message, widest);
        EXPECT_EQ(route_observer_message(message), ObserverRecord(widest)) << kind_of<T>;
        std::vector<std::byte> short_one;
        // Takes the payload behind the 24-byte header without its last byte and frames it anew, so
        // header and length agree and only the record is too short.
        append_message(short_one, kind_of<T>,
                       std::span(message).subspan(kFeedHeaderSize, wire::size_of<T> - 1));
        EXPECT_EQ(route_observer_message(short_one), ObserverRecord{}) << kind_of<T>;

        reader.feed(message, net::Clock::time_point{});
        ASSERT_EQ(take_observer_message(reader, queues), Result<bool>(true));
        // The receiver is picked by type, so a record put in another queue leaves this one empty
        // and fails here.
        EXPECT_EQ(std::get<chan::Receiver<T>>(receivers).try_recv().first, widest) << kind_of<T>;
        seen.push_back(kind_of<T>);
    });
    // Fixes both the kinds and their order in the list; a newly listed record needs its kind added
    // here.
    EXPECT_EQ(seen, (std::vector<std::uint16_t>{201, 203, 207}));
}

}  // namespace
}  // namespace zx::api
