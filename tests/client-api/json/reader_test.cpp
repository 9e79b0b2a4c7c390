/*
 * Documents are parsed and, when accepted, written back, so one string comparison covers both
 * reader and writer. Refused ones are mostly judged by their error message. The cases pin the
 * exact nesting limit, the refusal of duplicate fields and NUL bytes, and the second argument of
 * parse, which names members whose contents are held to looser rules.
 */
#include "client-api/json/reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "client-api/json/value.hpp"

namespace zx::json {
namespace {

TEST(JsonReader, AcceptedDocumentsRoundTripExactly) {
    struct Row {
        std::string input;
        std::string written;
    };
    const Row rows[] = {
        {" \t\r\n{ \"b\" : [1, -2, 3.50, 1e3], \"a\" : null } \n",
         R"({"b":[1,-2,3.50,1e3],"a":null})"},
        // Beyond 64 bits the exact digits survive (nlohmann alone would round to a double).
        {"340282366920938463463374607431768211455", "340282366920938463463374607431768211455"},
        {"-9223372036854775808", "-9223372036854775808"},
        {R"(["\u00e9\n\"\\", true, false, {}])", "[\"\xc3\xa9\\n\\\"\\\\\",true,false,{}]"},
        {R"("\u0000")", R"("\u0000")"},  // an escaped NUL is a character like any other
    };
    for (const auto& row : rows) {
        auto v = parse(row.input);
        ASSERT_TRUE(v) << row.input << ": " << v.error().to_string();
        EXPECT_EQ(write(*v), row.written) << row.input;
    }
}

TEST(JsonReader, RefusesWithAReason) {
    struct Row {
        std::string input;
        std::string reason;
    };
    // The lengths are passed explicitly because a C string would end at the embedded NUL: 7 bytes,
    // the NUL, then 7 more make 15.
    const Row rows[] = {
        {std::string("{\"a\":1}\0{\"b\":2}", 15), "NUL byte at offset 7"},
        {std::string("{\"a\":\0}", 7), "NUL byte"},
        {R"({"a":1,"b":2,"a":3})", "duplicate field `a`"},
        {R"([{"x":{"k":1,"k":1}}])", "duplicate field `k`"},
        {"{} x", "parse error"},
        {"{}{}", "parse error"},
        {"", "parse error"},
        {"[1,]", "parse error"},
        {"\"\xff\"", "parse error"},
        {"1e400", "number overflow"},
        {std::string(65, '[') + std::string(65, ']'), "nesting deeper than 64 levels"},
    };
    for (const auto& row : rows) {
        auto v = parse(row.input);
        ASSERT_FALSE(v) << row.input;
        EXPECT_NE(v.error().message().find(row.reason), std::string::npos)
            << row.input << " gave " << v.error().message();
    }
}

TEST(JsonReader, DepthLimitIsExact) {
    EXPECT_TRUE(parse(std::string(64, '[') + std::string(64, ']')));
    std::string objects;
    // Opens 64 objects around the number 1, which adds no level of its own. The array put around
    // them below makes level 65, so arrays and objects count against the same limit.
    for (int i = 0; i < 64; ++i)
        objects += "{\"k\":";
    objects += "1" + std::string(64, '}');
    EXPECT_TRUE(parse(objects));
    EXPECT_FALSE(parse("[" + objects + "]"));
}

TEST(JsonReader, FreeFormMembersAreLenientInsideOnly) {
    constexpr std::string_view kFree[] = {"note"};
    const std::string deep = std::string(100, '[') + std::string(100, ']');
    struct Row {
        std::string input;
        std::string result;  // written back, or the error
    };
    // 100 levels exceed the limit of 64, so such a free-form value is replaced by null and the
    // rest of the document is kept. The name is matched inside array elements as well as at the
    // top.
    const Row rows[] = {
        {R"({"note":{"a":1,"a":2},"b":3})", R"({"note":{"a":1,"a":2},"b":3})"},
        {R"({"note":)" + deep + R"(,"b":3})", R"({"note":null,"b":3})"},
        {R"([{"note":)" + deep + R"(},{"note":[{"x":1,"x":1}]}])",
         R"([{"note":null},{"note":[{"x":1,"x":1}]}])"},
        // Leniency ends with the free-form value.
        {R"({"note":)" + deep + R"(,"b":{"x":1,"x":2}})", "duplicate field `x`"},
        {R"({"note":1,"b":)" + deep + "}", "nesting deeper than 64 levels"},
        {R"({"a":1,"a":2,"note":1})", "duplicate field `a`"},
        // A number beyond a double's range is kept as received inside, refused outside.
        {R"({"note":{"cap":1e999,"s":"1e999"},"b":-2E+400})", "number overflow parsing '-2E+400'"},
        {R"({"s":"x\"","note":[1e999,-1E+400,1e-999,"k"],"b":2.5})",
         R"({"s":"x\"","note":[1e999,-1E+400,1e-999,"k"],"b":2.5})"},
        {R"({"note":1e999,"b":3})", R"({"note":1e999,"b":3})"},
        {R"({"b":1e999,"note":1})", "number overflow parsing '1e999'"},
    };
    for (const auto& row : rows) {
        const auto v = parse(row.input, kFree);
        // Compares the whole text, unlike the substring search above, so the error rows must give
        // the full message.
        EXPECT_EQ(v ? write(*v) : v.error().message(), row.result) << row.input.substr(0, 60);
    }
}

TEST(JsonReader, MegabyteOfOpenBracketsFailsCleanly) {
    // These are 1048576 brackets with none closed. The nesting error has to come before the
    // missing end is noticed and before recursion could use up the stack.
    auto v = parse(std::string(1 << 20, '['));
    ASSERT_FALSE(v);
    EXPECT_NE(v.error().message().find("nesting"), std::string::npos);
}

}  // namespace
}  // namespace zx::json
