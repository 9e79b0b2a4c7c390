/*
 * Assembles the JSON by hand instead of using the client's serializer, so parser tests have an
 * independent text to read. credential() fills the list inside created_report(), and arena_reply()
 * wraps a finished data value with its status. Arguments are pasted in without quoting or
 * escaping: a JSON string must arrive with its own quotes, as in "\"timeout\"".
 */
#pragma once
// Literal JSON texts of arena service responses.

#include <string>

#include <fmt/format.h>

#include "tests/client-api/admin/fixtures.hpp"

namespace zx::testing {

// 2^64 + 5: only exact 128-bit reading keeps the last digit.
inline const std::string kCredentialToken = "18446744073709551621";

// extra lands just before the closing brace, so a non-empty value must begin with a comma.
inline std::string credential(std::string role, std::uint64_t user, std::string extra = "") {
    return fmt::format(R"({{"role":{},"username":"u{}","user_id":{},"token":{}{}}})", role, user,
                       user, kCredentialToken, extra);
}

inline std::string created_report(std::string extra = "") {
    return fmt::format(
        R"({{"runtime":{{"runtime_id":5,"boot_epoch":{}}},"ingress":"127.0.0.1:9005","arena_id":3,"asset_id":100003,"owner_user_id":42,"credentials":[{},{}],"market_data_multicast_addr":"239.2.0.3:6003","ingress_port":9005,"invite_code":"XYZ","initial_endowments":{{"42":[1000000,50],"43":[0,0]}},"reference_price":1000000,"info":{{"name":"Duel"}}{}}})",
        kEpoch, credential(R"("Generator")", 42),
        credential(R"({"Trader":3})", 43, R"(,"metadata":{"label":"Bot"})"), extra);
}

// invite sits in the middle of the object and must end with a comma; passing "" leaves the field
// out. An id of 1 gives asset_id 100001.
inline std::string status_report(std::uint64_t id, std::string extra = "",
                                 std::string invite = R"("invite_code":"ABC",)") {
    return fmt::format(
        R"({{"arena_id":{},"asset_id":{},"owner_user_id":42,"lifecycle":"Trade","num_traders":2,"num_participants":3,{}"created_at_ms":-5,"market_data_port":6003,"info":null{}}})",
        id, 100000 + id, invite, extra);
}

inline std::string arena_reply(std::string_view status, std::string_view data) {
    return fmt::format(R"({{"status":"{}","data":{}}})", status, data);
}

}  // namespace zx::testing
