#pragma once
// Encodes cell updates as terminal output: minimal cursor moves, SGR only where it changes.

#include <span>
#include <string>

#include "term/buffer.hpp"

namespace term {

// Appends the bytes that paint `updates` to `out`, wrapped in synchronized-output
// markers; appends nothing when `updates` is empty. Leaves attributes reset.
void encode_updates(std::span<const CellUpdate> updates, std::string& out);

}  // namespace term
