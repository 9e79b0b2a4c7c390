#pragma once
// Kind 200: one asset's book, read in place at fixed offsets.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "client-api/feed/header.hpp"
#include "client-api/feed/records.hpp"

namespace zx::api {

using BookSnapshotBytes = std::array<std::byte, kBookSnapshotSize>;

class BookSnapshotView {
  public:
    static constexpr std::size_t kLevels = 10;

    // Needs at least 496 bytes; anything after them is ignored.
    static std::optional<BookSnapshotView> view(std::span<const std::byte> bytes);

    std::uint64_t opaque_0() const;
    std::uint64_t asset_id() const;
    std::uint64_t opaque_16() const;
    std::uint8_t session_state() const;
    BookLevel bid(std::size_t level) const;  // level < 10, best first
    BookLevel ask(std::size_t level) const;
    std::array<std::uint8_t, 48> opaque_352() const;
    std::uint64_t amount_a() const;
    std::uint64_t amount_b() const;
    std::uint64_t volume_a() const;
    std::uint64_t volume_b() const;
    std::uint64_t trades_a() const;
    std::uint64_t trades_b() const;

  private:
    explicit BookSnapshotView(const std::byte* p) : p_(p) {}
    const std::byte* p_;
};

BookSnapshot decode(BookSnapshotView v);

}  // namespace zx::api
