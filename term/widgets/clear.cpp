/*
 * Overwrites the area with default-constructed cells through Buffer::fill.
 */
#include "term/widgets/clear.hpp"

namespace term {

void Clear::render(Rect area, Buffer& buf) const {
    buf.fill(area, Cell{});
}

}  // namespace term
