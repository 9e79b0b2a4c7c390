#pragma once
// Kind 201: one fill of one order, read in place at fixed offsets.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "client-api/feed/header.hpp"
#include "client-api/feed/records.hpp"

namespace zx::api {

using FillReportBytes = std::array<std::byte, kFillReportSize>;

class FillReportView {
  public:
    // Needs at least 96 bytes; anything after them is ignored.
    static std::optional<FillReportView> view(std::span<const std::byte> bytes);

    std::uint64_t user_id() const;
    std::uint64_t asset_id() const;
    std::uint8_t side() const;
    std::uint8_t liquidity() const;
    std::uint64_t quantity() const;
    std::uint64_t price() const;
    std::uint64_t ts_ns() const;
    std::uint16_t account_slot() const;

  private:
    explicit FillReportView(const std::byte* p) : p_(p) {}
    const std::byte* p_;
};

FillReport decode(FillReportView v);

}  // namespace zx::api
