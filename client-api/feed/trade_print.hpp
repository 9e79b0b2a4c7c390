#pragma once
// Kind 202: one public trade, read in place at fixed offsets.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "client-api/feed/header.hpp"
#include "client-api/feed/records.hpp"

namespace zx::api {

using TradePrintBytes = std::array<std::byte, kTradePrintSize>;

class TradePrintView {
  public:
    // Needs at least 56 bytes; anything after them is ignored.
    static std::optional<TradePrintView> view(std::span<const std::byte> bytes);

    std::uint64_t price() const;
    std::uint64_t quantity() const;
    std::uint64_t asset_id() const;
    std::uint64_t ts_ns() const;
    std::uint8_t side() const;

  private:
    explicit TradePrintView(const std::byte* p) : p_(p) {}
    const std::byte* p_;
};

TradePrint decode(TradePrintView v);

}  // namespace zx::api
