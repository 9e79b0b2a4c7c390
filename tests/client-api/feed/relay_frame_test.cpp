/*
 * Checks the two gates a relay frame passes: the bounds on its length prefix, then the routing of
 * the message inside to a record place or to a drop. Inputs are laid out byte by byte with the
 * golden helpers, so a layout mistake in the encoder cannot cancel out one in the router. One test
 * walks a table of chosen messages; another derives its inputs from RelayRecords, so listed
 * records are checked against their own kind and size.
 */
#include "client-api/feed/relay_frame.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "tests/client-api/feed/golden.hpp"

namespace zx::api {
namespace {

// Builds a 24-byte header followed by `payload` bytes counting 0, 1, ... 255, 0 and so on. Header
// bytes not written here stay zero.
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
    // Both ends are inclusive, 1 to 65536. A length of 1 passes although no header fits in it;
    // dropping such a message is left to routing.
    for (auto c : {Case{0, false}, Case{1, true}, Case{24, true}, Case{65536, true},
                   Case{65537, false}, Case{0xFFFF'FFFF, false}}) {
        EXPECT_EQ(valid_frame_len(c.len), c.ok) << c.len;
    }
}

TEST(RelayFrame, RoutesOrDropsEachMessage) {
    constexpr std::size_t kBook = RelayRecords::index_of<BookSnapshot>;
    constexpr std::size_t kFill = RelayRecords::index_of<FillReport>;
    constexpr std::size_t kTrade = RelayRecords::index_of<TradePrint>;
    constexpr std::size_t kPortfolio = RelayRecords::index_of<PortfolioUpdate>;
    constexpr std::size_t kDrop = RelayRecords::count;
    struct Case {
        std::string name;
        std::vector<std::byte> bytes;
        std::size_t at;
        std::size_t record;
    };
    // The last column is the record's size, not the payload's: 500 payload bytes still give a
    // 496-byte snapshot, while 495 are refused. 0xEFBE is the accepted magic with its two bytes
    // swapped.
    const std::vector<Case> cases = {
        {"snapshot", relay_message(0xBEEF, 200, 2, 496), kBook, 496},
        {"snapshot with extra bytes", relay_message(0xBEEF, 200, 2, 500), kBook, 496},
        {"short snapshot", relay_message(0xBEEF, 200, 2, 495), kDrop, 0},
        {"fill", relay_message(0xBEEF, 201, 2, 96), kFill, 96},
        {"trade", relay_message(0xBEEF, 202, 3, 56), kTrade, 56},
        {"header-only trade", relay_message(0xBEEF, 202, 2, 0), kDrop, 0},
        {"portfolio", relay_message(0xBEEF, 203, 2, 60), kPortfolio, 56},
        {"version 3", relay_message(0xBEEF, 200, 3, 496), kBook, 496},
        {"version 4", relay_message(0xBEEF, 200, 4, 496), kDrop, 0},
        {"version 0", relay_message(0xBEEF, 200, 0, 496), kDrop, 0},
        {"version 1", relay_message(0xBEEF, 200, 1, 496), kDrop, 0},
        {"bad magic", relay_message(0xEFBE, 200, 2, 496), kDrop, 0},
        {"kind 204", relay_message(0xBEEF, 204, 2, 56), kDrop, 0},
        {"kind 207", relay_message(0xBEEF, 207, 2, 72), kDrop, 0},
        {"kind 199", relay_message(0xBEEF, 199, 2, 496), kDrop, 0},
        {"kind 10", relay_message(0xBEEF, 10, 2, 64), kDrop, 0},
        {"shorter than a header", golden::blank(23), kDrop, 0},
        {"empty", {}, kDrop, 0},
    };
    for (const auto& c : cases) {
        const auto r = route_relay_message(c.bytes);
        EXPECT_EQ(r.at, c.at) << c.name;
        EXPECT_EQ(r.record.size(), c.record) << c.name;
        // The record must point into the message just past the header, not at a copy.
        if (!r.record.empty()) {
            EXPECT_EQ(r.record.data(), c.bytes.data() + 24) << c.name;
        }
    }
}

// Whatever the list holds is routed by its kind to its own place, and refused one byte short,
// with nothing else to add for a new record.
TEST(RelayFrame, EveryListedRecordIsRoutedAndCheckedByItsTable) {
    std::vector<std::uint16_t> seen;
    RelayRecords::for_each([&]<class T>(std::type_identity<T>) {
        // Named so that it outlives r, whose record points into it.
        const auto whole = relay_message(0xBEEF, kind_of<T>, 2, wire::size_of<T>);
        const Routed r = route_relay_message(whole);
        EXPECT_EQ(r.at, RelayRecords::index_of<T>) << kind_of<T>;
        // Stays false if the visitor is not called, or gets another type or address.
        bool visited = false;
        visit_record(r, [&]<class V>(wire::View<V> v) {
            visited = std::is_same_v<V, T> && v.data() == whole.data() + 24;
        });
        EXPECT_TRUE(visited) << kind_of<T>;
        EXPECT_TRUE(
            route_relay_message(relay_message(0xBEEF, kind_of<T>, 2, wire::size_of<T> - 1)).dropped())
            << kind_of<T>;
        seen.push_back(kind_of<T>);
    });
    // Pins the kinds and their order in the list, so adding a record changes this vector too.
    EXPECT_EQ(seen, (std::vector<std::uint16_t>{200, 201, 202, 203}));
}

}  // namespace
}  // namespace zx::api
