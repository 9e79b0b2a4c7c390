/*
 * Reads a book snapshot directly out of a received buffer. view checks the length once and the
 * accessors then load from fixed offsets without further checks. The view only borrows the bytes,
 * so the buffer must outlive it; decode copies the fields into a record that stands on its own.
 */
#include "client-api/feed/book_snapshot.hpp"

#include <cstring>

#include "client-api/feed/bytes.hpp"

namespace zx::api {
namespace {

// Ten levels of 16 bytes fill 160 bytes a side: bids occupy 32 to 191 and asks 192 to 351.
constexpr std::size_t kBids = 32;
constexpr std::size_t kAsks = 192;
constexpr std::size_t kLevelSize = 16;

BookLevel level_at(const std::byte* p, std::size_t offset) {
    return {wire::load<std::uint64_t>(p, offset), wire::load<std::uint64_t>(p, offset + 8)};
}

}  // namespace

std::optional<BookSnapshotView> BookSnapshotView::view(std::span<const std::byte> bytes) {
    // Requires the whole record, although the last field read ends at byte 464.
    if (bytes.size() < kBookSnapshotSize) return std::nullopt;
    return BookSnapshotView(bytes.data());
}

std::uint64_t BookSnapshotView::opaque_0() const {
    return wire::load<std::uint64_t>(p_, 0);
}
std::uint64_t BookSnapshotView::asset_id() const {
    return wire::load<std::uint64_t>(p_, 8);
}
std::uint64_t BookSnapshotView::opaque_16() const {
    return wire::load<std::uint64_t>(p_, 16);
}
std::uint8_t BookSnapshotView::session_state() const {
    return wire::load<std::uint8_t>(p_, 24);
}
// The level is not checked: bid(3) loads at 32 + 3 * 16 = 80, while level 10 would already land on
// the first ask.
BookLevel BookSnapshotView::bid(std::size_t level) const {
    return level_at(p_, kBids + level * kLevelSize);
}
BookLevel BookSnapshotView::ask(std::size_t level) const {
    return level_at(p_, kAsks + level * kLevelSize);
}
// Starts right after the last ask and ends at 400; bytes 400 to 415 are not exposed.
std::array<std::uint8_t, 48> BookSnapshotView::opaque_352() const {
    std::array<std::uint8_t, 48> out;
    std::memcpy(out.data(), p_ + 352, out.size());
    return out;
}
std::uint64_t BookSnapshotView::amount_a() const {
    return wire::load<std::uint64_t>(p_, 416);
}
std::uint64_t BookSnapshotView::amount_b() const {
    return wire::load<std::uint64_t>(p_, 424);
}
std::uint64_t BookSnapshotView::volume_a() const {
    return wire::load<std::uint64_t>(p_, 432);
}
std::uint64_t BookSnapshotView::volume_b() const {
    return wire::load<std::uint64_t>(p_, 440);
}
std::uint64_t BookSnapshotView::trades_a() const {
    return wire::load<std::uint64_t>(p_, 448);
}
std::uint64_t BookSnapshotView::trades_b() const {
    return wire::load<std::uint64_t>(p_, 456);
}

// Passing the view by value copies just a pointer.
BookSnapshot decode(BookSnapshotView v) {
    BookSnapshot s;
    s.opaque_0 = v.opaque_0();
    s.asset_id = v.asset_id();
    s.opaque_16 = v.opaque_16();
    s.session_state = v.session_state();
    // One loop serves both sides, as each has kLevels entries, and it keeps the unchecked level in
    // range.
    for (std::size_t i = 0; i < BookSnapshotView::kLevels; ++i) {
        s.bids[i] = v.bid(i);
        s.asks[i] = v.ask(i);
    }
    s.opaque_352 = v.opaque_352();
    s.amount_a = v.amount_a();
    s.amount_b = v.amount_b();
    s.volume_a = v.volume_a();
    s.volume_b = v.volume_b();
    s.trades_a = v.trades_a();
    s.trades_b = v.trades_b();
    return s;
}

}  // namespace zx::api
