#pragma once
// Kind 207: the outcome of one order request, read in place at fixed offsets.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "client-api/feed/header.hpp"
#include "client-api/feed/records.hpp"

namespace zx::api {

using OrderAckBytes = std::array<std::byte, kOrderAckSize>;

inline constexpr std::uint8_t kOrderAckRejected = 4;

class OrderAckView {
  public:
    // Needs at least 72 bytes; anything after them is ignored.
    static std::optional<OrderAckView> view(std::span<const std::byte> bytes);

    std::uint64_t order_id() const;
    std::uint64_t asset_id() const;
    std::uint8_t status() const;
    std::uint8_t reason() const;

  private:
    explicit OrderAckView(const std::byte* p) : p_(p) {}
    const std::byte* p_;
};

OrderAck decode(OrderAckView v);

}  // namespace zx::api
