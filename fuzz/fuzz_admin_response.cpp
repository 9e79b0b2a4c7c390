// Admin service response bodies; whatever parses must serialize to a body that parses back to
// the same text, and the simulator's request decoder sees the same document.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client-api/admin/request.hpp"
#include "client-api/admin/response.hpp"
#include "client-api/json/reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    if (const auto doc = zx::json::parse(body)) {
        const auto request = zx::api::decode_admin_request(*doc);
        static_cast<void>(request);
    }
    const auto parsed = zx::api::parse_admin_response(body);
    if (!parsed) {
        const std::string text = parsed.error().to_string();
        static_cast<void>(text);
        return 0;
    }
    const std::string once = zx::api::serialize_admin_response(*parsed);
    const auto again = zx::api::parse_admin_response(once);
    if (!again || zx::api::serialize_admin_response(*again) != once) __builtin_trap();
    return 0;
}
