// Config.toml text through the loader's parser; errors must still describe themselves.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client-api/config/client_config.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto cfg = zx::api::parse_client_config(text);
    if (!cfg) {
        const std::string message = cfg.error().to_string();
        static_cast<void>(message);
    }
    return 0;
}
