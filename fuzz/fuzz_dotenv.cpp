// `.env` file contents: decoding to UTF-8, the assignments, and the selection over two files
// with an empty environment. Every key and value that comes out must be valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client-api/config/dotenv.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (!zx::api::is_valid_utf8(zx::api::decode_text(bytes))) __builtin_trap();
    for (const auto& a : zx::api::parse_dotenv(bytes)) {
        if (!zx::api::is_valid_utf8(a.key) || !zx::api::is_valid_utf8(a.value)) __builtin_trap();
        if (!a.key.starts_with("ZENTRIVOX_")) __builtin_trap();
    }
    const std::size_t half = size / 2;
    const std::vector<std::string> files{std::string(bytes.substr(0, half)),
                                         std::string(bytes.substr(half))};
    const zx::api::EnvLookup env = [](const char*) { return std::optional<std::string>(); };
    const auto selected = zx::api::select_assignments(files, env);
    static_cast<void>(selected);
    return 0;
}
