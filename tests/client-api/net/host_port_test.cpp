/*
 * Checks parse_host_port against a table by flattening each result into one string, so successes
 * and failures compare in the same way.
 */
#include "client-api/net/host_port.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zx::net {
namespace {

std::string outcome(std::string_view text) {
    const auto r = parse_host_port(text);
    if (!r) return r.error() == HostPortError::NoColon ? "no colon" : "bad port";
    // The port is printed from its number, so "host:00080" gives "host 80". An empty host is a
    // success and leaves a leading space: ":80" gives " 80".
    return std::string(r->bare_host()) + " " + std::to_string(r->port);
}

TEST(HostPort, OneReadingForEveryPath) {
    const std::pair<std::string_view, std::string_view> rows[] = {
        {"127.0.0.1:37001", "127.0.0.1 37001"},
        {"127.0.0.1:+37001", "127.0.0.1 37001"},
        {"host:00080", "host 80"},
        {"host:0", "host 0"},
        {"host:65535", "host 65535"},
        {"[::1]:+80", "::1 80"},
        {":80", " 80"},
        {"host", "no colon"},
        {"host:", "bad port"},
        {"host:+", "bad port"},
        {"host:++80", "bad port"},
        {"host:-80", "bad port"},
        {"host:65536", "bad port"},
        {"host:99999999999999999999", "bad port"},
        {"host: 80", "bad port"},
        {"host:80 ", "bad port"},
    };
    for (auto [text, expected] : rows)
        EXPECT_EQ(outcome(text), expected) << text;
}

}  // namespace
}  // namespace zx::net
