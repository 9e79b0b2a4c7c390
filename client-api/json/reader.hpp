#pragma once
// The strict reader for untrusted JSON: one document, no NUL bytes, no repeated keys, bounded
// depth.

#include <cstddef>
#include <span>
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

// Members, named anywhere in a document, whose values are free-form (any JSON, stored as
// received): repeated keys inside them are kept, in order, and such a value that nests deeper
// than the document may is read as null. The rest of the document is read as strictly as ever.
Result<Value> parse(std::string_view text, std::span<const std::string_view> free_form_members);

}  // namespace zx::json
