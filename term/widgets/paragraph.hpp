#pragma once
// Lines of styled text drawn top to bottom, clipped to the area (no wrapping).

#include <optional>

#include "term/buffer.hpp"
#include "term/text.hpp"
#include "term/widgets/block.hpp"

namespace term {

struct Paragraph {
    Text text;
    Style style{};  // applied to the area before the text
    Alignment alignment = Alignment::Left;  // for lines that keep the default Left
    std::optional<Block> block;

    void render(Rect area, Buffer& buf) const;
};

}  // namespace term
