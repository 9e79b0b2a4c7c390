// Terminal input bytes delivered in reads split where the fuzzer chooses.
// Layout: one control byte (low 3 bits: number of splits), one byte per split (low 7 bits: length
// of that read; high bit: input went quiet before it), then the bytes the terminal sends; the
// last read takes whatever is left. The 1 MiB
// paste bound is left to the unit tests: every input that reached it would cost ~50 ms here.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "term/input_decoder.hpp"

namespace {

void drain(term::InputDecoder& d) {
    while (d.next()) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    const std::size_t splits = std::min<std::size_t>(control & 7u, size - 1);
    const std::vector<std::uint8_t> steps(data + 1, data + 1 + splits);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1 + splits,
                                 size - 1 - splits);

    term::InputDecoder d;
    std::string_view rest = bytes;
    for (const std::uint8_t step : steps) {
        if ((step & 0x80u) != 0) d.flush();
        const std::size_t n = std::min<std::size_t>(step & 0x7Fu, rest.size());
        d.feed(rest.substr(0, n));
        rest.remove_prefix(n);
        drain(d);
    }
    d.feed(rest);
    drain(d);
    if (d.pending()) d.flush();
    drain(d);
    return 0;
}
