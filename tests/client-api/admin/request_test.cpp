/*
 * Pins the exact JSON text the client writes for its admin requests, including member order and
 * escaping. A second test feeds that text through the JSON parser and the service-side decoder, so
 * that writer and reader are held to the same format.
 */
#include "client-api/admin/request.hpp"

#include <gtest/gtest.h>

#include <string>

#include "client-api/json/reader.hpp"

namespace zx::api {
namespace {

// Copies the serialised bytes into a string so they can be compared and printed.
std::string text(const AdminRequest& r) {
    SecretBuffer b;
    serialize(r, b);
    return std::string(b.begin(), b.end());
}

TEST(AdminRequest, ExactWireText) {
    struct Row {
        AdminRequest request;
        std::string wire;
    };
    // The runtime id in the Login row is the largest 64-bit value, which a detour through a double
    // would round. Member order matters here, since whole texts are compared.
    const Row rows[] = {
        {ListRuntimesRequest{"ann", "pw"},
         R"({"type":"ListRuntimes","payload":{"username":"ann","password":"pw"}})"},
        {LoginRequest{"ann", "pw", 18446744073709551615u},
         R"({"type":"Login","payload":{"username":"ann","password":"pw","runtime_id":18446744073709551615}})"},
        {RegisterRequest{"u", "p", "e@x"},
         R"({"type":"Register","payload":{"username":"u","password":"p","email":"e@x"}})"},
        {ConfirmRegistrationRequest{"e@x", "c", 0},
         R"({"type":"ConfirmRegistration","payload":{"email":"e@x","code":"c","runtime_id":0}})"},
        {ForgotPasswordRequest{"e@x"}, R"({"type":"ForgotPassword","payload":{"email":"e@x"}})"},
        {ResetPasswordRequest{"e@x", "t", "n"},
         R"({"type":"ResetPassword","payload":{"email":"e@x","token":"t","new_password":"n"}})"},
        // Quotes, backslashes and control characters are escaped; other bytes pass through.
        {ListRuntimesRequest{"\xc3\xa9", "a\"b\\c\n\x01/"},
         "{\"type\":\"ListRuntimes\",\"payload\":{\"username\":\"\xc3\xa9\",\"password\":"
         "\"a\\\"b\\\\c\\n\\u0001/\"}}"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(text(row.request), row.wire);
}

TEST(AdminRequest, ServiceReadsWhatTheClientWrites) {
    // The quote in the password has to be escaped on writing and restored on reading.
    AdminRequest sent = LoginRequest{"ann", "p\"w", 7};
    auto doc = json::parse(text(sent));
    ASSERT_TRUE(doc);
    auto back = decode_admin_request(*doc);
    ASSERT_TRUE(back) << back.error().to_string();
    const auto& login = std::get<LoginRequest>(*back);
    EXPECT_EQ(login.password, "p\"w");
    EXPECT_EQ(login.runtime_id, 7u);

    auto extra = json::parse(
        R"({"type":"Login","payload":{"username":"a","password":"b","runtime_id":1,"x":1}})");
    // The text is valid JSON and holds every member a Login needs; the unknown member x alone
    // causes the refusal.
    EXPECT_FALSE(decode_admin_request(*extra));
}

}  // namespace
}  // namespace zx::api
