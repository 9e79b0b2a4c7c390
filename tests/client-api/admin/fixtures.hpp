/*
 * Builds the JSON by pasting text into templates, without a serialiser, so a test can produce
 * malformed or out-of-range input as easily as valid input. The structs default to a valid record;
 * a test changes one member and calls json(). Ready embeds a Desc and a list of asset() texts, and
 * envelope() wraps a payload into a full response.
 */
#pragma once
// Literal JSON texts of admin records, with the knobs the tests turn.

#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace zx::testing {

// Sixteen byte values, as for the token; tests check single positions, such as the leading 9 here
// and the closing 16 there.
inline const std::string kEpoch = "[9,8,7,6,5,4,3,2,1,0,0,0,0,0,0,1]";
inline const std::string kToken = "[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16]";
inline const std::string kZero16 = "[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";

inline const std::string kExchangeEndpoints =
    R"({"control":"127.0.0.1:9001","observer":"127.0.0.1:9002","market_relay":"relay.example:9003"})";
inline const std::string kArenaEndpoints =
    R"({"control":"127.0.0.1:9001","observer":"127.0.0.1:9002","arena_service":"127.0.0.1:9004","arena_ingress":"127.0.0.1:9005"})";

// The ingress port follows from the id, so book(1) gets 9101 and book(2) gets 9102. Doubled braces
// are literal braces to fmt.
inline std::string book(std::uint64_t id, std::string market_data = "239.1.1.1:5001") {
    return fmt::format(R"({{"book_id":{},"ingress":"127.0.0.1:{}","market_data":"{}"}})", id,
                       9100 + id, market_data);
}

struct Desc {
    std::uint64_t id = 1;
    std::string kind = "Exchange";
    int wire_schema = 3;
    // Kept as raw JSON text, like the other string members except kind, so a value of any type or
    // range can be put in.
    std::string tcp = "true";
    std::string endpoints = kExchangeEndpoints;
    std::string books = fmt::format("[{},{}]", book(1), book(2));
    std::string epoch = kEpoch;

    static Desc arena(std::uint64_t id) {
        Desc d;
        d.id = id;
        d.kind = "Arena";
        d.endpoints = kArenaEndpoints;
        d.books = "[]";
        return d;
    }
    std::string json() const {
        return fmt::format(
            R"({{"target":{{"runtime_id":{},"boot_epoch":{}}},"kind":"{}","wire_schema":{},"capabilities":{{"tcp":{},"shm":false}},"endpoints":{},"books":{}}})",
            id, epoch, kind, wire_schema, tcp, endpoints, books);
    }
};

inline const std::string kSpec =
    R"({"fees":{"maker":{"bps":1,"direction":"Rebate"},"taker":{"bps":3,"direction":"Pay"},"exchange_fee_bps":1},"risk":{"max_order_qty":1000},"margins":{"min_initial_margin_bps":1000,"maintenance_margin_bps":500},"market_structure":{"tick_size":100,"lot_size":1}})";

// The extra text goes in just before the closing brace, after the description, so it must start
// with its own comma.
inline std::string asset(std::uint64_t id, std::string extra = "") {
    return fmt::format(
        R"({{"asset_id":{},"symbol":"S{}","port":{},"ingress_port":{},"spec":{},"description":{{"name":"Asset {}","detail":"d"}}{}}})",
        id, id, 5000 + id, 9100 + id, kSpec, id, extra);
}

struct Ready {
    Desc runtime;
    std::uint64_t user_id = 42;
    std::string token = kToken;
    std::uint64_t arena_quota = 3;
    std::uint64_t max_traders = 8;
    std::string permissions = "7";
    std::string assets = "[" + asset(1) + "," + asset(2) + "]";
    // Needs a leading comma for the same reason; an empty string leaves the optional member out.
    std::string tail = R"(,"bank_asset_id":2)";  // members after "assets"

    std::string json() const {
        return fmt::format(
            R"({{"runtime":{},"user_id":{},"token":{},"expires_at_unix_ns":1700000000000000000,"permissions":{},"arena_quota":{},"max_traders":{},"assets":{}{}}})",
            runtime.json(), user_id, token, permissions, arena_quota, max_traders, assets, tail);
    }
};

// The payload is inserted as it stands: a JSON string has to bring its own quotes.
inline std::string envelope(std::string_view type, std::string_view payload) {
    return fmt::format(R"({{"type":"{}","payload":{}}})", type, payload);
}

inline std::string runtimes(std::initializer_list<Desc> list) {
    std::string out = "[";
    for (const auto& d : list) {
        // A size above 1 means that something already follows the opening bracket.
        if (out.size() > 1) out += ",";
        out += d.json();
    }
    return envelope("Runtimes", out + "]");
}

}  // namespace zx::testing
