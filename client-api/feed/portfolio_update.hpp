#pragma once
// Kind 203: one user's holdings in one book, read in place at fixed offsets.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "client-api/feed/header.hpp"
#include "client-api/feed/records.hpp"

namespace zx::api {

using PortfolioUpdateBytes = std::array<std::byte, kPortfolioUpdateSize>;

class PortfolioUpdateView {
  public:
    // Needs at least 56 bytes; anything after them is ignored.
    static std::optional<PortfolioUpdateView> view(std::span<const std::byte> bytes);

    std::uint64_t user_id() const;
    std::uint64_t asset_id() const;
    std::int64_t cash() const;
    std::int64_t frozen_cash() const;
    std::int64_t inventory() const;
    std::int64_t frozen_inventory() const;

  private:
    explicit PortfolioUpdateView(const std::byte* p) : p_(p) {}
    const std::byte* p_;
};

PortfolioUpdate decode(PortfolioUpdateView v);

}  // namespace zx::api
