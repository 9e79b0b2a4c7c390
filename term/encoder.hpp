#pragma once
// Encodes cell updates as terminal output: minimal cursor moves, SGR only where it changes.

#include <span>
#include <string>

#include "term/buffer.hpp"

namespace term {

// Appends the bytes that paint `updates` to `out`, wrapped in synchronized-output
// markers; appends nothing when `updates` is empty. Leaves attributes reset. `screen`,
// when given, is the frame the updates were taken from, as the terminal will show it:
// a short gap between two updates on a row may then be written again rather than
// stepped over.
void encode_updates(std::span<const CellUpdate> updates, std::string& out,
                    const Buffer* screen = nullptr);

}  // namespace term
