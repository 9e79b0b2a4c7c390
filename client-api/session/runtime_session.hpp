#pragma once
// The validated result of a login: what every worker thread gets a copy of.

#include <cstdint>
#include <optional>
#include <vector>

#include "client-api/admin/records.hpp"

namespace zx::api {

struct RuntimeSession {
    RuntimeDescriptor runtime;
    Bytes16 token{};                       // never all zero; never shown or logged
    std::vector<AssetDescription> assets;  // in the service's order, ids unique, each has a book
    std::optional<std::uint64_t> bank_asset_id;
    RuntimeKind kind = RuntimeKind::Exchange;
    std::uint8_t arena_quota = 0;
    std::uint8_t max_traders = 0;
    std::uint64_t user_id = 0;
    std::uint64_t expires_at_unix_ns = 0;
};

}  // namespace zx::api
