#pragma once
// The strict reader for untrusted JSON: one document, no NUL bytes, no repeated keys, bounded
// depth.

#include <cstddef>
#include <string_view>

#include "client-api/json/value.hpp"
#include "common/error.hpp"

namespace zx::json {

// Deep enough for every message of the platform, shallow enough that copying, printing or
// destroying a document never exhausts the stack.
inline constexpr std::size_t kMaxDepth = 64;

// Parses exactly one JSON value; whitespace may surround it, nothing else. The error's message
// says why the text was refused.
Result<Value> parse(std::string_view text, std::size_t max_depth = kMaxDepth);

}  // namespace zx::json
