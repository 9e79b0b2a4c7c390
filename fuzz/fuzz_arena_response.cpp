// Arena service response bodies, their descriptions for the log, and the simulator's request
// decoder on the same document; whatever parses must serialize to a body that parses back to
// the same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "client-api/arena/messages.hpp"
#include "client-api/json/reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    if (const auto doc = zx::json::parse(body)) {
        const auto request = zx::api::decode_request(*doc);
        if (request) {
            const std::string text = zx::api::serialize_request(*request);
            static_cast<void>(text);
        }
    }
    const auto parsed = zx::api::parse_response(body);
    if (!parsed) {
        const std::string text = parsed.error().to_string();
        static_cast<void>(text);
        return 0;
    }
    const std::string described = zx::api::describe_response(*parsed);
    static_cast<void>(described);
    const std::string once = zx::api::serialize_response(*parsed);
    const auto again = zx::api::parse_response(once);
    if (!again || zx::api::serialize_response(*again) != once) __builtin_trap();
    return 0;
}
