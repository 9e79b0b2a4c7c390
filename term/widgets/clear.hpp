#pragma once
// Resets every cell of an area, so a popup does not show what lies under it.

#include "term/buffer.hpp"

namespace term {

struct Clear {
    void render(Rect area, Buffer& buf) const;
};

}  // namespace term
