/*
 * Feeds JSON documents to parse_admin_response and checks the typed response or the error that
 * comes back. Many are built from fixtures: a Ready value holds the pieces of one login answer, a
 * test changes a member, json() renders it and envelope() wraps it in type and payload. Two tables
 * cover what is accepted and what is refused; the later tests cover the free-form asset
 * description and the way back through serialize_admin_response.
 */
#include "client-api/admin/response.hpp"

#include <gtest/gtest.h>

#include "tests/client-api/admin/fixtures.hpp"

namespace zx::api {
namespace {

using zx::testing::asset;
using zx::testing::Desc;
using zx::testing::envelope;
using zx::testing::Ready;

// Key order, surrounding whitespace and the two-element array form in place of an object make no
// difference to the result.
TEST(AdminResponse, AcceptedShapes) {
    struct Row {
        std::string body;
        std::string_view type;
    };
    // tail is raw JSON text with its own leading comma, so an empty one leaves bank_asset_id out
    // altogether. Absent and null are both accepted.
    Ready no_bank;
    no_bank.tail = "";
    Ready null_bank;
    null_bank.tail = R"(,"bank_asset_id":null)";
    Ready lenient_asset;
    // Unknown members are tolerated in an asset, unlike in the envelope, the session or the
    // endpoints, where the refusal table expects an error.
    lenient_asset.assets = "[" + asset(1, R"(,"future_member":{"x":[1]})") + "]";
    const Row rows[] = {
        {R"({"payload":[],"type":"Runtimes"})", "Runtimes"},
        {R"( ["Runtimes",[]] )", "Runtimes"},
        {"\n\t" + envelope("Message", R"("hello")") + "\r\n ", "Message"},
        {envelope("Rejected", R"("bad password")"), "Rejected"},
        {envelope("Unknown", R"("try later")"), "Unknown"},
        {envelope("Ready", Ready{}.json()), "Ready"},
        {envelope("Ready", no_bank.json()), "Ready"},
        {envelope("Ready", null_bank.json()), "Ready"},
        {envelope("Ready", lenient_asset.json()), "Ready"},
        {zx::testing::runtimes({Desc{}, Desc::arena(2)}), "Runtimes"},
        {envelope(
             "Registered",
             R"({"user_id":5,"funding":{"target":{"runtime_id":1,"boot_epoch":)" +
                 zx::testing::kEpoch +
                 R"(},"request_id":9,"result":{"outcome":"Completed","detail":[{"deposit":{"symbol":"X","amount":1,"resource_class":"cash"},"outcome":"ok"}]}}})"),
         "Registered"},
        {envelope(
             "PasswordReset",
             R"({"user_id":5,"revocations":[{"runtime_id":1,"target":{"runtime_id":1,"boot_epoch":)" +
                 zx::testing::kEpoch + R"(},"outcome":{"outcome":"Applied"}}]})"),
         "PasswordReset"},
    };
    for (const auto& row : rows) {
        auto r = parse_admin_response(row.body);
        ASSERT_TRUE(r) << row.body << "\n" << r.error().to_string();
        EXPECT_EQ(response_type(*r), row.type);
    }
}

TEST(AdminResponse, ReadySessionContent) {
    Ready ready;
    ready.assets = "[" + asset(2) + "]";
    auto r = parse_admin_response(envelope("Ready", ready.json()));
    ASSERT_TRUE(r);
    const auto& s = std::get<ReadySession>(*r);
    EXPECT_EQ(s.runtime.target.runtime_id, 1u);
    EXPECT_EQ(s.runtime.target.boot_epoch[0], 9);
    EXPECT_EQ(s.runtime.books.at(1).market_data.to_string(), "239.1.1.1:5001");
    EXPECT_EQ(s.runtime.endpoints.market_relay, "relay.example:9003");
    EXPECT_EQ(s.runtime.endpoints.arena_service, std::nullopt);
    EXPECT_EQ(s.token[15], 16);
    EXPECT_EQ(s.expires_at_unix_ns, 1700000000000000000u);
    EXPECT_EQ(s.bank_asset_id, 2u);
    ASSERT_EQ(s.assets.size(), 1u);
    EXPECT_EQ(s.assets[0].spec.fees.maker.direction, FeeDirection::Rebate);
    EXPECT_EQ(s.assets[0].spec.risk.circuit_breaker_bps, 10000u);  // defaulted
    EXPECT_EQ(*s.assets[0].description->find_string("name"), "Asset 2");

    // The nine values in declaration order are the same session.
    std::string seq = "[" + ready.runtime.json() + ",42," + zx::testing::kToken +
                      ",1700000000000000000,7,3,8,[" + asset(2) + "],2]";
    // The array form carries no names, so position alone decides which value goes where;
    // reordering the session's members would change what this text means.
    auto r2 = parse_admin_response(envelope("Ready", seq));
    ASSERT_TRUE(r2) << r2.error().to_string();
    EXPECT_EQ(std::get<ReadySession>(*r2).assets, s.assets);
}

TEST(AdminResponse, RefusedWithCause) {
    struct Row {
        std::string body;
        std::string cause;
    };
    // Starts from a session that parses and makes one edit, so the refusal can only come from that
    // edit.
    auto ready_with = [](auto edit) {
        Ready r;
        edit(r);
        return envelope("Ready", r.json());
    };
    // Several numeric rows sit one past the top of their type: 256 for u8, 65536 for u16,
    // 4294967296 for u32. The NUL row gives its length, 33, because its 32 characters of JSON are
    // followed by a zero byte that would otherwise be lost. The row of 100000 nested arrays must
    // end in a depth error rather than exhaust the stack.
    const Row rows[] = {
        {R"({"payload":[],"type":"Runtimes","extra":1})", "unknown field \"extra\""},
        {R"({"type":"Runtimes","type":"Runtimes","payload":[]})", "duplicate field `type`"},
        {R"({"type":"Runtimes"})", "missing field `payload`"},
        {R"({"payload":[]})", "missing field `type`"},
        {R"({"type":"Bogus","payload":1})", "unknown variant \"Bogus\""},
        {R"(["Runtimes",[],1])", "invalid length 3"},
        {R"({"type":"Runtimes","payload":[]} x)", "parse error"},
        {R"("Runtimes")", "expected an object or an array"},
        {std::string("{\"type\":\"Message\",\"payload\":\"a\"}\0", 33), "NUL byte"},
        {std::string(100000, '[') + std::string(100000, ']'), "nesting deeper"},
        {R"({"type":"Message","payload":5})", "invalid type: integer `5`, expected a string"},
        {ready_with([](Ready& r) { r.token = zx::testing::kZero16; }),
         "session token must be nonzero at payload.token"},
        {ready_with([](Ready& r) { r.token = "[1,2,3]"; }), "invalid length 3"},
        {ready_with([](Ready& r) { r.token = "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,256]"; }),
         "expected u8 at payload.token[15]"},
        {ready_with([](Ready& r) { r.runtime.epoch = zx::testing::kZero16; }),
         "boot epoch must be nonzero"},
        {ready_with([](Ready& r) { r.tail += R"(,"surprise":1)"; }), "unknown field \"surprise\""},
        {ready_with([](Ready& r) { r.user_id = 0; }), "expected a nonzero u64 at payload.user_id"},
        {ready_with([](Ready& r) { r.permissions = "256"; }), "expected u8 at payload.permissions"},
        {ready_with([](Ready& r) { r.arena_quota = 4294967296; }),
         "expected u32 at payload.arena_quota"},
        {ready_with([](Ready& r) { r.tail = R"(,"bank_asset_id":0)"; }), "nonzero"},
        {ready_with([](Ready& r) { r.runtime.kind = "Casino"; }), "unknown variant \"Casino\""},
        {ready_with([](Ready& r) { r.runtime.wire_schema = 65536; }), "expected u16"},
        {ready_with([](Ready& r) {
             // A host name is refused here because market_data has to be a numeric address and
             // port; the endpoints in the same runtime do take names, such as relay.example:9003.
             r.runtime.books = "[" + zx::testing::book(1, "example.com:5000") + "]";
         }),
         "expected socket address at payload.runtime.books[0].market_data"},
        {ready_with([](Ready& r) {
             r.runtime.endpoints = R"({"control":"a:1","observer":"b:2","extra":"c:3"})";
         }),
         "unknown field \"extra\""},
        {ready_with([](Ready& r) { r.runtime.endpoints = R"({"control":"a:1"})"; }),
         "missing field `observer`"},
        {ready_with([](Ready& r) { r.assets = "[" + asset(1, R"(,"symbol":"dup")") + "]"; }),
         "duplicate field `symbol`"},
        {ready_with([](Ready& r) {
             // The path stops at the object that lacks the member, as there is no spec to point
             // to.
             r.assets = R"([{"asset_id":1,"symbol":"X","port":1,"ingress_port":1}])";
         }),
         "missing field `spec` at payload.assets[0]"},
    };
    for (const auto& row : rows) {
        auto r = parse_admin_response(row.body);
        // One body is 200000 characters long, so the failure text is cut.
        ASSERT_FALSE(r) << row.body.substr(0, 200);
        EXPECT_EQ(r.error().message(), "invalid Admin response");
        ASSERT_EQ(r.error().causes().size(), 1u);
        EXPECT_NE(r.error().causes()[0].find(row.cause), std::string::npos)
            << "wanted '" << row.cause << "', got '" << r.error().causes()[0] << "'";
    }
}

// An asset's description is free-form: whatever it holds, the login goes on. Inside it repeated
// keys are kept as received; nesting too deep to keep turns it into null.
TEST(AdminResponse, DescriptionContentNeverRefusesALogin) {
    const std::string deep = std::string(200, '[') + std::string(200, ']');
    std::string deep_objects;
    // Each turn adds one level and one repeated key: two turns would give
    // {"k":1,"k":{"k":1,"k":2}}. A hundred levels are too deep to keep, yet neither the depth nor
    // the repeats may refuse the login.
    for (int i = 0; i < 100; ++i)
        deep_objects += R"({"k":1,"k":)";
    deep_objects += "2" + std::string(100, '}');
    struct Row {
        std::string description;
        std::string kept;  // written back, or "null"
    };
    // Where one member is too deep the whole description becomes null, its name included; it is
    // not kept in part. A plain string is kept, so the value need not be an object.
    const Row rows[] = {
        {R"({"name":"A","name":"B","detail":"d"})", R"({"name":"A","name":"B","detail":"d"})"},
        {R"({"x":{"y":[1,{"z":1,"z":2}]}})", R"({"x":{"y":[1,{"z":1,"z":2}]}})"},
        {deep, "null"},
        {deep_objects, "null"},
        {R"({"name":"A","more":)" + deep + "}", "null"},
        {R"("plain text")", R"("plain text")"},
    };
    for (const auto& row : rows) {
        Ready ready;
        // Cuts the asset before its description, which also drops the closing brace, then adds the
        // row's text and closes it again. The second asset follows so that the parser is seen to
        // carry on at the right place after a description it gave up on.
        ready.assets = "[" + asset(1).substr(0, asset(1).find(R"(,"description")")) +
                       R"(,"description":)" + row.description + "}," + asset(2) + "]";
        auto r = parse_admin_response(envelope("Ready", ready.json()));
        ASSERT_TRUE(r) << row.description.substr(0, 80) << ": " << r.error().to_string();
        const auto& s = std::get<ReadySession>(*r);
        ASSERT_EQ(s.assets.size(), 2u);
        const auto& kept = s.assets[0].description;
        EXPECT_EQ(kept ? json::write(*kept) : "null", row.kept);
        EXPECT_EQ(*s.assets[1].description->find_string("name"), "Asset 2");
    }
    // Outside the description the document is read as strictly as ever.
    Ready dup;
    // An unknown member is ignored but still checked: extra alone would pass, as future_member
    // does above, and the repeated key inside it is what refuses the document.
    dup.assets = "[" + asset(1, R"(,"extra":{"a":1,"a":2})") + "]";
    auto r = parse_admin_response(envelope("Ready", dup.json()));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().to_string().find("duplicate field `a`"), std::string::npos)
        << r.error().to_string();
}

// Parses, serialises and parses again, then compares members of the two parsed sessions, not the
// text, so key order and spacing may differ.
TEST(AdminResponse, ServiceSideWritesWhatTheClientReads) {
    auto parsed = parse_admin_response(envelope("Ready", Ready{}.json()));
    ASSERT_TRUE(parsed);
    auto again = parse_admin_response(serialize_admin_response(*parsed));
    ASSERT_TRUE(again) << again.error().to_string();
    const auto& a = std::get<ReadySession>(*parsed);
    const auto& b = std::get<ReadySession>(*again);
    EXPECT_EQ(a.runtime, b.runtime);
    EXPECT_EQ(a.assets, b.assets);
    EXPECT_EQ(a.token, b.token);
    EXPECT_EQ(a.bank_asset_id, b.bank_asset_id);
}

}  // namespace
}  // namespace zx::api
