// A recording file as the replay reads it: the header, then every block until the walk stops.
// Every record handed out must lie inside the input, and a walk that ended cleanly must have
// used every byte.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "client-api/record/format.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data), size);
    const auto opened = zx::api::rec::open_recording(file);
    if (!opened) return 0;
    const auto walk = zx::api::rec::read_blocks(file, opened->blocks_at);
    for (const auto& r : walk.records) {
        if (r.bytes.data() < file.data() || r.bytes.data() + r.bytes.size() > file.data() + size) {
            std::abort();
        }
    }
    if (walk.ending == zx::api::rec::Ending::Complete && walk.blocks == 0 &&
        opened->blocks_at != size) {
        std::abort();
    }
    return 0;
}
