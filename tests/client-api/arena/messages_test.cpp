/*
 * Checks the JSON text of arena requests and responses without any network. Requests go from a
 * value to exact text and back through the service-side decoder. Responses go from text to a
 * variant, and refused ones must report the reason. Fixture helpers build full reports, which the
 * tests extend with extra keys or alter by replacing part of the text.
 */
#include "client-api/arena/messages.hpp"

#include <gtest/gtest.h>

#include "client-api/json/reader.hpp"
#include "tests/client-api/arena/fixtures.hpp"

namespace zx::api {
namespace {

using zx::testing::arena_reply;
using zx::testing::created_report;
using zx::testing::status_report;

// The comparison is by exact text, so key order, spacing and the handling of unset fields are all
// fixed here. Requests without fields become a bare string, the others an object with a single
// key.
TEST(ArenaRequest, ExactWireText) {
    ArenaConfig config;
    config.num_traders = 2;
    config.info = json::Value::object().add("name", json::Value::string("Duel"));
    // One field is set, yet the expected text also has 10000, 0 and 0 for the other risk fields,
    // because the struct's defaults are written out. Unset optional parts of the config appear as
    // null instead of being left out.
    config.risk = RiskConfig{.max_order_qty = 10};
    // 18446744073709551615 is 2^64 - 1. Doubles hold every integer exactly just up to 2^53, so
    // this row would fail if ids passed through a double. The Join row checks that a quote inside
    // a string is escaped.
    const std::pair<ArenaServiceRequest, std::string> rows[] = {
        {arena::GetInfo{7}, R"({"GetInfo":{"arena_id":7}})"},
        {arena::ListMine{}, R"("ListMine")"},
        {arena::GetMyQuota{}, R"("GetMyQuota")"},
        {arena::Transition{7, ArenaPhase::Trade},
         R"({"Transition":{"arena_id":7,"target":"Trade"}})"},
        {arena::Destroy{18446744073709551615u}, R"({"Destroy":{"arena_id":18446744073709551615}})"},
        {arena::Leave{1}, R"({"Leave":{"arena_id":1}})"},
        {arena::GetMyCredentials{2}, R"({"GetMyCredentials":{"arena_id":2}})"},
        {arena::Join{"A\"B", std::nullopt, std::nullopt},
         R"({"Join":{"invite_code":"A\"B","num_traders":null,"trader_metadata":null}})"},
        {arena::Create{config},
         R"({"Create":{"config":{"info":{"name":"Duel"},"num_traders":2,"generator_cash":null,"generator_inventory":null,"trader_cash":null,"trader_inventory":null,"joiner_cash":null,"joiner_inventory":null,"joiner_num_traders":null,"max_participants":null,"lifetime_minutes":null,"risk":{"max_order_qty":10,"circuit_breaker_bps":10000,"order_collar_bps":0,"reference_price":0},"fees":null,"margins":null,"market_structure":null,"max_updates_per_second":null,"generator_metadata":null,"trader_metadata":null}}})"},
    };
    for (const auto& [request, wire] : rows) {
        EXPECT_EQ(serialize_request(request), wire);
        auto doc = json::parse(wire);
        auto back = decode_request(*doc);
        ASSERT_TRUE(back) << wire << ": " << back.error().to_string();
        // Serializing again checks decode_request without comparing request objects; a field lost
        // in decoding would change the text.
        EXPECT_EQ(serialize_request(*back), wire) << "service side reads it back";
    }
}

// A response may be an object with its two keys in either order, or a two-element array. Unknown
// keys are skipped both beside the status and inside the data, so a service can add fields without
// breaking this reader.
TEST(ArenaResponse, AcceptedShapes) {
    const std::pair<std::string, std::string_view> rows[] = {
        {R"({"status":"Destroyed","data":{"arena_id":3}})", "Destroyed"},
        {R"({"data":{"arena_id":3},"status":"Destroyed"})", "Destroyed"},
        {R"( ["Destroyed",{"arena_id":3}] )", "Destroyed"},
        {R"({"status":"Left","data":{"arena_id":3,"extra":[1]},"trace":"x"})", "Left"},
        {arena_reply("TransitionAck", R"({"arena_id":3,"lifecycle":"Auction"})"), "TransitionAck"},
        {arena_reply("Quota", R"({"max_arenas":255,"max_traders":8,"current_arenas":0})"), "Quota"},
        {arena_reply("ArenaList",
                     fmt::format("[{},{}]", status_report(1), status_report(2, R"(,"new":1)"))),
         "ArenaList"},
        {arena_reply("Created", created_report()), "Created"},
        {arena_reply("Info", created_report(R"(,"unlisted":true)")), "Info"},
        {arena_reply("Error", R"("no such arena")"), "Error"},
        {arena_reply("Unknown", R"("timeout")"), "Unknown"},
    };
    for (const auto& [body, status] : rows) {
        auto r = parse_response(body);
        ASSERT_TRUE(r) << body << "\n" << r.error().to_string();
        EXPECT_EQ(response_status(*r), status);
    }
}

TEST(ArenaResponse, ReportContent) {
    auto r = parse_response(arena_reply("Info", created_report()));
    ASSERT_TRUE(r);
    // This reference points into r, so r has to outlive it.
    const auto& info = std::get<arena::Info>(*r).report;
    EXPECT_EQ(info.arena_id, 3u);
    EXPECT_EQ(info.runtime.runtime_id, 5u);
    ASSERT_EQ(info.credentials.size(), 2u);
    EXPECT_EQ(info.credentials[0].role.kind, ArenaRole::Kind::Generator);
    EXPECT_EQ(info.credentials[1].role, (ArenaRole{ArenaRole::Kind::Trader, 3}));
    EXPECT_EQ(json::u128_to_string(info.credentials[1].token), zx::testing::kCredentialToken);
    EXPECT_EQ(*info.credentials[1].metadata->find_string("label"), "Bot");
    // JSON object keys are strings: the key "42" has become the number 42, and its two-element
    // array an Endowment.
    EXPECT_EQ(info.initial_endowments.at(42), (Endowment{1000000, 50}));
    EXPECT_EQ(*info.info->find_string("name"), "Duel");

    auto list = parse_response(arena_reply("ArenaList", fmt::format("[{}]", status_report(1))));
    ASSERT_TRUE(list);
    const auto& s = std::get<arena::ArenaList>(*list).arenas.at(0);
    // The negative value shows that this field is read as signed, unlike arena_id, where -3 is
    // refused.
    EXPECT_EQ(s.created_at_ms, -5);
    EXPECT_EQ(s.info, std::nullopt);  // null is no info
}

// Each reason is a fragment of the full error text. For a bad nested value it includes the path,
// so these rows also check how the reader tracks its position.
TEST(ArenaResponse, Refused) {
    // The edited reports call created_report() twice, once for the text and once to find the
    // position, which needs both calls to give the same string. The length given to replace must
    // fit: {"Trader":3} is 12 characters, and 4 covers "42" but leaves its colon. The replacement
    // token is 2^128, one more than a u128 holds. The key "042" is refused although its digits
    // would give 42, so a user id has one spelling.
    const std::pair<std::string, std::string> rows[] = {
        {R"({"status":"Exploded","data":1})", "unknown variant \"Exploded\""},
        {R"({"data":{"arena_id":3}})", "missing field `status`"},
        {R"({"status":"Destroyed"})", "missing field `data`"},
        {R"({"status":"Destroyed","data":{"arena_id":3},"status":"Left"})",
         "duplicate field `status`"},
        {R"({"status":"Destroyed","data":{"arena_id":-3}})", "expected u64 at data.arena_id"},
        {R"({"status":"Destroyed","data":{"arena_id":3}} {})", "parse error"},
        {arena_reply("ArenaList", fmt::format("[{}]", status_report(1, "", ""))),
         "missing field `invite_code` at data[0]"},
        {arena_reply("ArenaList", fmt::format("[{}]", status_report(1, R"(,"num_traders":1)"))),
         "duplicate field `num_traders`"},
        {arena_reply("Quota", R"({"max_arenas":256,"max_traders":8,"current_arenas":0})"),
         "expected u8 at data.max_arenas"},
        {arena_reply("Info", created_report(R"(,"reference_price":1.5)")), "duplicate field"},
        {arena_reply("Info", zx::testing::created_report().replace(
                                 zx::testing::created_report().find(zx::testing::kCredentialToken),
                                 zx::testing::kCredentialToken.size(),
                                 "340282366920938463463374607431768211456")),
         "expected u128 at data.credentials[0].token"},
        {arena_reply("Info", zx::testing::created_report().replace(
                                 zx::testing::created_report().find(R"({"Trader":3})"), 12,
                                 R"({"Trader":300})")),
         "expected u8 at data.credentials[1].role.Trader"},
        {arena_reply("Info", zx::testing::created_report().replace(
                                 zx::testing::created_report().find(R"("42":[)"), 4, R"("042")")),
         "expected a user id at data.initial_endowments"},
        {arena_reply("Info", zx::testing::created_report().replace(
                                 zx::testing::created_report().find("[0,0]"), 5, "[0,0,0]")),
         "expected a tuple of 2 elements at data.initial_endowments.43"},
    };
    for (const auto& [body, reason] : rows) {
        auto r = parse_response(body);
        ASSERT_FALSE(r) << body;
        EXPECT_NE(r.error().to_string().find(reason), std::string::npos)
            << "wanted '" << reason << "', got '" << r.error().to_string() << "'";
    }
}

TEST(ArenaResponse, DescriptionHidesCredentialTokens) {
    auto r = parse_response(arena_reply("Info", created_report()));
    ASSERT_TRUE(r);
    std::string text = describe_response(*r);
    EXPECT_EQ(text.rfind("Info {", 0), 0u) << text;
    EXPECT_EQ(text.find(zx::testing::kCredentialToken), std::string::npos) << text;
    // Looking for the mask as well as for the missing token catches a description that simply left
    // the credentials out.
    EXPECT_NE(text.find(R"("token":"<redacted>")"), std::string::npos) << text;
    // The service side writes the real token.
    EXPECT_NE(serialize_response(*r).find(zx::testing::kCredentialToken), std::string::npos);
}

}  // namespace
}  // namespace zx::api
