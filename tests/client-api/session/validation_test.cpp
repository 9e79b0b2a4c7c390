/*
 * Pins the checks a client makes on advertised addresses and runtime descriptors before it uses
 * them. Endpoint rows go straight to validate_endpoint, while descriptor rows edit a good fixture,
 * render it as JSON, decode it and then validate the result. Since the exact message is compared,
 * a row with several faults also fixes which rule is applied first.
 */
#include "client-api/session/validation.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "client-api/json/reader.hpp"
#include "tests/client-api/admin/fixtures.hpp"

namespace zx::api {
namespace {

using zx::testing::book;
using zx::testing::Desc;

std::string outcome(const Result<void>& r) {
    return r ? "ok" : r.error().to_string();
}

TEST(EndpointValidation, Table) {
    // A DNS label may hold at most 63 characters, so these two lie on either side of the limit.
    const std::string long_label(64, 'a');
    const std::string max_label(63, 'a');
    // The port is a decimal from 1 to 65535 with at most one leading plus. It follows the last
    // colon, so "::1:80" is read as host "::1" and refused as a name: an IPv6 address needs
    // brackets. Loopback addresses pass, but unspecified and multicast ones do not, since a client
    // cannot connect to them.
    const std::pair<std::string, std::string> rows[] = {
        {"host:80", "ok"},
        {"host:+80", "ok"},
        {"a-b.example.com:65535", "ok"},
        {max_label + ".com:1", "ok"},
        {"10.0.0.1:80", "ok"},
        {"[::1]:80", "ok"},
        {"[::1]:+80", "ok"},  // the port reads the same after any host
        {"[2001:db8::1]:443", "ok"},
        {"010.0.0.1:80", "ok"},  // not a dotted IPv4 literal, so a plain name
        {"host", "endpoint requires host:port"},
        {"host:0", "endpoint requires a nonzero u16 port"},
        {"host:", "endpoint requires a nonzero u16 port"},
        {"host:65536", "endpoint requires a nonzero u16 port"},
        {"host:+", "endpoint requires a nonzero u16 port"},
        {"host:-", "endpoint requires a nonzero u16 port"},
        {"host:-80", "endpoint requires a nonzero u16 port"},
        {"host:8a", "endpoint requires a nonzero u16 port"},
        {"host:++80", "endpoint requires a nonzero u16 port"},
        {":80", "invalid endpoint hostname"},
        {"a-.b:80", "invalid endpoint hostname"},
        {"-a.b:80", "invalid endpoint hostname"},
        {"a..b:80", "invalid endpoint hostname"},
        {"a.b.:80", "invalid endpoint hostname"},
        {"a_b:80", "invalid endpoint hostname"},
        {long_label + ".com:80", "invalid endpoint hostname"},
        {std::string(254, 'a') + ":80", "invalid endpoint hostname"},
        {"::1:80", "invalid endpoint hostname"},
        {"0.0.0.0:80", "endpoint must advertise a unicast address"},
        {"224.0.0.1:80", "endpoint must advertise a unicast address"},
        {"239.255.255.255:80", "endpoint must advertise a unicast address"},
        {"[::]:80", "endpoint must advertise a unicast address"},
        {"[ff02::1]:80", "endpoint must advertise a unicast address"},
        {"[::1:80", "invalid IPv6 endpoint"},
        {"[zz]:80", "invalid IPv6 endpoint"},
    };
    for (const auto& [text, expected] : rows) {
        EXPECT_EQ(outcome(validate_endpoint(text)), expected) << text;
    }
}

TEST(DescriptorValidation, FirstFailingRuleDecides) {
    struct Row {
        std::string name;
        // Receives a default descriptor, which is a valid exchange, and changes it in place.
        std::function<void(Desc&)> edit;
        std::string expected;
    };
    const Row rows[] = {
        {"valid exchange", [](Desc&) {}, "ok"},
        {"valid arena", [](Desc& d) { d = Desc::arena(5); }, "ok"},
        {"wire schema 2",
         [](Desc& d) {
             // Both faults are set, and the expected message shows that the schema is judged
             // before TCP support.
             d.wire_schema = 2;
             d.tcp = "false";
         },
         "unsupported runtime wire schema"},
        {"no tcp", [](Desc& d) { d.tcp = "false"; }, "runtime must support direct TCP clients"},
        {"bad control", [](Desc& d) { d.endpoints = R"({"control":"h:0","observer":"h"})"; },
         "endpoint requires a nonzero u16 port"},
        {"bad observer", [](Desc& d) { d.endpoints = R"({"control":"h:1","observer":"h"})"; },
         "endpoint requires host:port"},
        {"bad relay",
         [](Desc& d) {
             // Control and observer are good here, so the check reaches the relay.
             d.endpoints = R"({"control":"h:1","observer":"h:2","market_relay":"[::]:3"})";
         },
         "endpoint must advertise a unicast address"},
        {"arena without service",
         [](Desc& d) {
             // The ingress is present, so the message has to name the service as the missing part.
             d = Desc::arena(5);
             d.endpoints = R"({"control":"h:1","observer":"h:2","arena_ingress":"h:4"})";
         },
         "missing Arena service"},
        {"arena with bad service",
         [](Desc& d) {
             // The ingress is missing as well; the port error shows that the service's address is
             // checked before the ingress is looked for.
             d = Desc::arena(5);
             d.endpoints = R"({"control":"h:1","observer":"h:2","arena_service":"h:0"})";
         },
         "endpoint requires a nonzero u16 port"},
        {"arena without ingress",
         [](Desc& d) {
             d = Desc::arena(5);
             d.endpoints = R"({"control":"h:1","observer":"h:2","arena_service":"h:3"})";
         },
         "missing Arena ingress"},
        {"exchange with arena ingress",
         [](Desc& d) {
             // A single arena endpoint is enough to refuse an exchange, even though its address is
             // well formed.
             d.endpoints = R"({"control":"h:1","observer":"h:2","arena_ingress":"h:4"})";
         },
         "Exchange cannot advertise Arena services"},
        {"duplicate book", [](Desc& d) { d.books = fmt::format("[{},{}]", book(1), book(1)); },
         "duplicate book identity"},
        {"bad ingress",
         [](Desc& d) {
             d.books = R"([{"book_id":1,"ingress":"a-:1","market_data":"239.1.1.1:5000"}])";
         },
         "invalid endpoint hostname"},
        {"unicast market data",
         [](Desc& d) { d.books = fmt::format("[{}]", book(1, "10.0.0.1:5000")); },
         "book market data requires an explicit multicast endpoint"},
        {"market data port 0",
         [](Desc& d) { d.books = fmt::format("[{}]", book(1, "239.1.1.1:0")); },
         "book market data requires an explicit multicast endpoint"},
        {"IPv6 multicast market data",
         [](Desc& d) { d.books = fmt::format("[{}]", book(1, "[ff15::1]:7")); }, "ok"},
        {"IPv6 unicast market data",
         [](Desc& d) { d.books = fmt::format("[{}]", book(1, "[fe80::1]:7")); },
         "book market data requires an explicit multicast endpoint"},
    };
    for (const auto& row : rows) {
        // A fresh descriptor per row keeps one edit from leaking into the next.
        Desc d;
        row.edit(d);
        auto doc = json::parse(d.json());
        ASSERT_TRUE(doc) << row.name;
        auto desc = decode_runtime_descriptor(*doc);
        // Rows must remain decodable: a fault that the decoder refuses would end the test here,
        // before validation is reached.
        ASSERT_TRUE(desc) << row.name << ": " << desc.error().to_string();
        EXPECT_EQ(outcome(validate_descriptor(*desc)), row.expected) << row.name;
    }
}

}  // namespace
}  // namespace zx::api
