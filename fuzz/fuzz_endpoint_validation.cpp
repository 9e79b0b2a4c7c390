// Advertised endpoints: the first byte picks a bare "host:port" check (even) or a runtime
// descriptor in JSON checked as a whole (odd); the rest is the text.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client-api/admin/records.hpp"
#include "client-api/json/reader.hpp"
#include "client-api/session/validation.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        const auto r = zx::api::validate_endpoint(text);
        static_cast<void>(r);
        return 0;
    }
    const auto doc = zx::json::parse(text);
    if (!doc) return 0;
    const auto descriptor = zx::api::decode_runtime_descriptor(*doc);
    if (!descriptor) return 0;
    const auto r = zx::api::validate_descriptor(*descriptor);
    static_cast<void>(r);
    return 0;
}
