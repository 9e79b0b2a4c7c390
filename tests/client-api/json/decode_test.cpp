/*
 * Text is parsed into a Value by doc() and handed to the decoding functions, and the tests compare
 * the decoded result or the error text. The scalar converters are driven from one table. The field
 * reader runs as two nested decoders, so that an error has to carry its path outwards, and the
 * tagged-shape readers get a short document for each accepted or refused form.
 */
#include "client-api/json/decode.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "client-api/json/reader.hpp"

namespace zx::json {
namespace {

// A parse failure is recorded without stopping the test, since a fatal assertion needs a function
// returning void. The default Value returned then keeps an empty result from being dereferenced.
Value doc(std::string_view text) {
    auto v = parse(text);
    EXPECT_TRUE(v) << text;
    return v ? *v : Value();
}

// Every integer is checked against its declared width before it is converted.
TEST(JsonDecode, IntegersAreRangeChecked) {
    using Check = std::function<std::optional<std::string>(const Value&)>;
    // Wraps converters with different result types in one signature so that a single table can
    // hold them. Results are compared as decimal text: a u8 of 255 is promoted and prints as
    // "255", and U128 takes its own branch because std::to_string has no overload for it.
    auto via = [](auto conv) -> Check {
        return [conv](const Value& v) -> std::optional<std::string> {
            auto r = conv(v);
            if (!r) return std::nullopt;
            if constexpr (std::is_same_v<std::decay_t<decltype(*r)>, U128>) {
                return u128_to_string(*r);
            } else {
                return std::to_string(*r);
            }
        };
    };
    struct Row {
        const char* type;
        Check conv;
        const char* input;
        std::optional<std::string> expected;  // empty: refused
    };
    // Limits come in pairs, the last value that fits and the first that does not.
    // 18446744073709551616 is 2^64, so u64 refuses it and u128 takes it. Spelling matters too: 1.0
    // and 1e2 are whole numbers but are refused for their fraction or exponent, while -0 is
    // accepted as 0.
    const Row rows[] = {
        {"u8", via(as_u8), "255", "255"},
        {"u8", via(as_u8), "256", std::nullopt},
        {"u8", via(as_u8), "-1", std::nullopt},
        {"u8", via(as_u8), "1.0", std::nullopt},
        {"u8", via(as_u8), "\"1\"", std::nullopt},
        {"u16", via(as_u16), "65535", "65535"},
        {"u16", via(as_u16), "65536", std::nullopt},
        {"u32", via(as_u32), "4294967295", "4294967295"},
        {"u32", via(as_u32), "4294967296", std::nullopt},
        {"u64", via(as_u64), "18446744073709551615", "18446744073709551615"},
        {"u64", via(as_u64), "18446744073709551616", std::nullopt},
        {"u64", via(as_u64), "1e2", std::nullopt},
        {"u64", via(as_u64), "-0", "0"},
        {"nonzero u64", via(as_nonzero_u64), "0", std::nullopt},
        {"nonzero u64", via(as_nonzero_u64), "1", "1"},
        {"i64", via(as_i64), "-9223372036854775808", "-9223372036854775808"},
        {"i64", via(as_i64), "-9223372036854775809", std::nullopt},
        {"i64", via(as_i64), "9223372036854775807", "9223372036854775807"},
        {"i64", via(as_i64), "9223372036854775808", std::nullopt},
        {"u128", via(as_u128), "340282366920938463463374607431768211455",
         "340282366920938463463374607431768211455"},
        {"u128", via(as_u128), "340282366920938463463374607431768211456", std::nullopt},
        {"u128", via(as_u128), "18446744073709551616", "18446744073709551616"},
        {"u128", via(as_u128), "-1", std::nullopt},
        {"u128", via(as_u128), "1.5", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.conv(doc(row.input)), row.expected) << row.type << " " << row.input;
    }
}

TEST(JsonDecode, ErrorsNameTheirPlace) {
    static constexpr std::array<std::string_view, 1> kInner = {"n"};
    static constexpr std::array<std::string_view, 1> kOuter = {"items"};
    auto inner = [](const Value& v) -> Decoded<std::uint8_t> {
        Fields f(v, "Inner", kInner, UnknownMembers::Reject);
        auto n = f.req("n", as_u8);
        return f.finish(n);
    };
    auto outer = [&](const Value& v) {
        Fields f(v, "Outer", kOuter, UnknownMembers::Reject);
        auto items = f.req("items", array_of(inner));
        return f.finish(items);
    };
    // 300 is over the u8 limit of 255. The path is put together across both decoders: items from
    // the outer one, the zero-based index 1 from the array, n from the inner one.
    auto r = outer(doc(R"({"items":[{"n":1},{"n":300}]})"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "invalid value: integer `300`, expected u8 at items[1].n");

    r = outer(doc(R"({"items":[{"n":1,"m":2}]})"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "unknown field \"m\", expected `n` at items[0]");

    r = outer(doc(R"({"items":[{}]})"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "missing field `n` at items[0]");
}

TEST(JsonDecode, TaggedShapes) {
    // Adjacent: either key order, or a two-element array.
    for (auto text : {R"({"t":"A","c":1})", R"({"c":1,"t":"A"})", R"(["A",1])"}) {
        auto t = read_adjacent(doc(text), "t", "c", UnknownMembers::Reject);
        ASSERT_TRUE(t) << text;
        EXPECT_EQ(t->tag, "A");
        ASSERT_NE(t->content, nullptr);
    }
    // The same extra member is refused under Reject and passed over under Ignore. Ignore does not
    // relax the shape itself, so a missing tag or a third array element still fails.
    EXPECT_FALSE(read_adjacent(doc(R"({"t":"A","c":1,"x":0})"), "t", "c", UnknownMembers::Reject));
    EXPECT_TRUE(read_adjacent(doc(R"({"t":"A","c":1,"x":0})"), "t", "c", UnknownMembers::Ignore));
    EXPECT_FALSE(read_adjacent(doc(R"({"c":1})"), "t", "c", UnknownMembers::Ignore));
    EXPECT_FALSE(read_adjacent(doc(R"(["A",1,2])"), "t", "c", UnknownMembers::Ignore));

    // External: a bare name, or a map with exactly one member.
    auto unit = read_external(doc(R"("Generator")"));
    // A null content pointer is how a bare name is told from a map whose member carries data.
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->content, nullptr);
    auto data = read_external(doc(R"({"Trader":3})"));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->tag, "Trader");
    EXPECT_FALSE(read_external(doc(R"({"A":1,"B":2})")));
}

}  // namespace
}  // namespace zx::json
