#pragma once
// Which runtime to attach to: the requested kind, an explicit id, or what discovery listed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "client-api/admin/records.hpp"
#include "common/error.hpp"

namespace zx::api {

// "exchange" or "arena" after trimming Unicode white space and folding ASCII case.
Result<RuntimeKind> parse_runtime_kind(std::string_view text);

// A non-zero decimal u64 with an optional leading "+"; the error says why not.
Result<std::uint64_t> parse_runtime_id(std::string_view text);

struct DiscoveredRuntime {
    std::uint64_t runtime_id = 0;
    RuntimeKind kind = RuntimeKind::Exchange;
};

// "1 exchange, 2 arena"
std::string runtime_list_text(const std::vector<DiscoveredRuntime>& list);

// With a kind: the one runtime of that kind. Without: the only runtime, else the only exchange.
Result<std::uint64_t> select_runtime(const std::vector<DiscoveredRuntime>& list,
                                     std::optional<RuntimeKind> kind);

}  // namespace zx::api
