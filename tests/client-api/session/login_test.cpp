/*
 * Checks how a client chooses a runtime and logs in to it, from parsing the settings up to whole
 * exchanges with a scripted Admin server. A kind given by the caller comes first; without one, an
 * id from the environment goes straight to login; without either, the discovered list decides. The
 * environment is passed in as a lookup function, so the tests do not touch the process's own
 * variables. Outcomes are compared as text, either a success value or the exact error message,
 * which makes the wording and the order of the checks part of what is pinned.
 */
#include "client-api/session/login.hpp"

#include <gtest/gtest.h>

#include <map>

#include "client-api/session/selection.hpp"
#include "tests/client-api/admin/fixtures.hpp"
#include "tests/client-api/net/script_server.hpp"

namespace zx::api {
namespace {

using namespace std::chrono_literals;
using zx::testing::asset;
using zx::testing::Desc;
using zx::testing::envelope;
using zx::testing::Ready;
using zx::testing::reply;
using zx::testing::runtimes;
using zx::testing::ScriptServer;

// Ends the message of an automatic selection that finds no single candidate. The raw string keeps
// the quotes around the kinds as the user would type them.
const std::string kTail =
    R"(; select one with runtime="exchange"/runtime="arena" or ZENTRIVOX_RUNTIME_ID)";

// Success is reported without its value, so T does not have to be printable.
template <class T>
std::string login_outcome(const Result<T>& r) {
    return r ? "ok" : r.error().to_string();
}

TEST(RuntimeKindText, TrimsFoldsAndQuotesTheOriginal) {
    // Spaces are trimmed and case is folded for the comparison, but the error quotes the text as
    // it was given, so " arenas " keeps both spaces. The byte 0xff is not valid UTF-8 and comes
    // back unchanged. The literals are split after the escapes because a hex escape would
    // otherwise take the "a" of "arena" as another digit.
    const std::pair<std::string, std::string> rows[] = {
        {"exchange", "exchange"},
        {" Arena ", "arena"},
        {"EXCHANGE\t\n", "exchange"},
        {"\xe3\x80\x80"
         "arena\xc2\xa0",
         "arena"},  // ideographic and no-break spaces
        {"arenas", R"(runtime kind must be "exchange" or "arena", got arenas)"},
        {" arenas ", R"(runtime kind must be "exchange" or "arena", got  arenas )"},
        {"", R"(runtime kind must be "exchange" or "arena", got )"},
        {"\xff"
         "arena",
         R"(runtime kind must be "exchange" or "arena", got )"
         "\xff"
         "arena"},
    };
    for (const auto& [text, expected] : rows) {
        auto k = parse_runtime_kind(text);
        EXPECT_EQ(k ? std::string(kind_text(*k)) : k.error().to_string(), expected) << text;
    }
}

TEST(RuntimeIdText, NonZeroDecimal) {
    // The id is an unsigned 64-bit number other than zero. One leading plus is accepted, but
    // spaces are not trimmed here, unlike in the runtime kind. 18446744073709551615 is the largest
    // value; one more is reported as too large instead of wrapping round to 0.
    const std::pair<std::string, std::string> rows[] = {
        {"12", "12"},
        {"+12", "12"},
        {"18446744073709551615", "18446744073709551615"},
        {"0", "number would be zero for non-zero type"},
        {"-5", "invalid digit found in string"},
        {"abc", "invalid digit found in string"},
        {" 1", "invalid digit found in string"},
        {"+", "invalid digit found in string"},
        {"", "cannot parse integer from empty string"},
        {"18446744073709551616", "number too large to fit in target type"},
    };
    for (const auto& [text, expected] : rows) {
        auto id = parse_runtime_id(text);
        EXPECT_EQ(id ? std::to_string(*id) : id.error().to_string(), expected) << text;
    }
}

TEST(RuntimeSelection, Table) {
    using K = RuntimeKind;
    struct Row {
        std::vector<DiscoveredRuntime> list;
        // Empty means automatic selection.
        std::optional<K> kind;
        std::string expected;
    };
    // Without a kind, a single exchange wins over arenas, so 1 arena and 2 exchange gives 2, and a
    // lone arena is taken when nothing else is offered. With a kind, the other kind is no
    // fallback: asking for an exchange among two arenas fails. The messages list the whole
    // discovery in its given order, including runtimes of the kind that was not asked for.
    const Row rows[] = {
        {{{1, K::Arena}}, std::nullopt, "1"},
        {{{1, K::Arena}, {2, K::Exchange}}, std::nullopt, "2"},
        {{{1, K::Exchange}, {2, K::Exchange}},
         std::nullopt,
         "2 runtimes discovered: 1 exchange, 2 exchange" + kTail},
        {{{1, K::Arena}, {2, K::Arena}},
         std::nullopt,
         "2 runtimes discovered: 1 arena, 2 arena" + kTail},
        {{}, std::nullopt, "0 runtimes discovered: " + kTail},
        {{{1, K::Arena}, {2, K::Arena}},
         K::Exchange,
         "no exchange runtime is available here (discovered: 1 arena, 2 arena)"},
        {{{1, K::Exchange}, {2, K::Arena}}, K::Arena, "2"},
        {{{7, K::Arena}, {8, K::Exchange}, {9, K::Arena}},
         K::Arena,
         "several arena runtimes discovered: 7 arena, 8 exchange, 9 arena; select a runtime_id "
         "explicitly"},
    };
    for (const auto& row : rows) {
        auto id = select_runtime(row.list, row.kind);
        EXPECT_EQ(id ? std::to_string(*id) : id.error().to_string(), row.expected)
            << runtime_list_text(row.list);
    }
}

LoginEnvironment env_with(std::map<std::string, std::string> vars) {
    // The map is captured by value because the lambda outlives this function's parameter.
    return LoginEnvironment{[vars](const char* name) -> std::optional<std::string> {
                                auto it = vars.find(name);
                                // An unset variable is told apart from one that is set to an empty
                                // text.
                                if (it == vars.end()) return std::nullopt;
                                return it->second;
                            },
                            AdminTimeouts{1000ms, 1000ms}};
}

// `assets` is JSON text with its brackets included; the default is an empty list, which the arena
// logins below use.
std::string ready_for(Desc runtime, std::string assets = "[]") {
    Ready r;
    r.runtime = std::move(runtime);
    r.assets = std::move(assets);
    r.tail = "";
    return envelope("Ready", r.json());
}

// Lists assets 1 and 2, which the default descriptor has books for; asset 3 has none, as the rows
// on missing books rely on.
std::string exchange_ready(std::uint64_t id) {
    Desc d;
    d.id = id;
    return ready_for(d, "[" + asset(1) + "," + asset(2) + "]");
}

// The descriptor's defaults already describe an exchange, so the id is all that has to be set.
Desc exchange(std::uint64_t id) {
    Desc d;
    d.id = id;
    return d;
}

TEST(DiscoverAndLogin, Outcomes) {
    struct Row {
        std::string name;
        // Raw text as a user would give it; discover_and_login does the parsing.
        std::optional<std::string> kind;
        std::map<std::string, std::string> env;
        // Server replies in the order the requests arrive. A row without steps has to fail before
        // it needs an answer.
        std::vector<ScriptServer::Step> steps;
        std::string expected;
    };
    // Starts from a good receipt and applies one edit, so a row differs from an accepted login
    // just where its name says. The default runtime has id 1, which is why the rows using this ask
    // for id 1; another id would fail as the wrong runtime.
    auto ready_edit = [](auto edit) {
        Ready r;
        edit(r);
        return envelope("Ready", r.json());
    };
    Desc bad_schema = Desc::arena(9);
    bad_schema.wire_schema = 2;
    std::vector<Row> rows;
    // An automatic login takes two replies: the first answers discovery, the second answers the
    // login.
    rows.push_back({"auto, one exchange",
                    std::nullopt,
                    {},
                    {reply(runtimes({exchange(1)})), reply(exchange_ready(1))},
                    "ok"});
    rows.push_back({"auto, only an arena",
                    std::nullopt,
                    {},
                    {reply(runtimes({Desc::arena(5)})), reply(ready_for(Desc::arena(5)))},
                    "ok"});
    rows.push_back({"auto, arena and exchange",
                    std::nullopt,
                    {},
                    {reply(runtimes({Desc::arena(1), exchange(2)})), reply(exchange_ready(2))},
                    "ok"});
    // One reply is enough, since the selection fails before a login is sent.
    rows.push_back({"auto, two exchanges",
                    std::nullopt,
                    {},
                    {reply(runtimes({exchange(1), exchange(2)}))},
                    "2 runtimes discovered: 1 exchange, 2 exchange" + kTail});
    rows.push_back({"explicit id",
                    std::nullopt,
                    {{"ZENTRIVOX_RUNTIME_ID", "+12"}},
                    {reply(exchange_ready(12))},
                    "ok"});
    // These fail for different reasons in parse_runtime_id, but the login reports them alike and
    // names the variable instead of the parse error.
    for (std::string bad : {"0", "-5", "abc"}) {
        rows.push_back({"bad id " + bad,
                        std::nullopt,
                        {{"ZENTRIVOX_RUNTIME_ID", bad}},
                        {},
                        "invalid ZENTRIVOX_RUNTIME_ID"});
    }
    // The byte 0xff makes this invalid UTF-8, which gets its own message ahead of the number
    // check.
    rows.push_back({"id not unicode",
                    std::nullopt,
                    {{"ZENTRIVOX_RUNTIME_ID", "1\xff"}},
                    {},
                    "environment variable was not valid unicode"});
    // The id "abc" would fail if it were parsed, so success shows that a given kind keeps the
    // variable from deciding.
    rows.push_back(
        {"kind wins over the id",
         " Arena ",
         {{"ZENTRIVOX_RUNTIME_ID", "abc"}},
         {reply(runtimes({exchange(1), Desc::arena(5)})), reply(ready_for(Desc::arena(5)))},
         "ok"});
    rows.push_back({"kind not offered",
                    "exchange",
                    {},
                    {reply(runtimes({Desc::arena(1), Desc::arena(2)}))},
                    "no exchange runtime is available here (discovered: 1 arena, 2 arena)"});
    // The kind is parsed before discovery, so the script is empty.
    rows.push_back({"bad kind",
                    "arenas",
                    {},
                    {},
                    R"(runtime kind must be "exchange" or "arena", got arenas)"});
    // The exchange alone would be a valid choice. One bad descriptor fails the whole discovery,
    // even when selection would not have picked that runtime.
    rows.push_back({"bad descriptor anywhere",
                    std::nullopt,
                    {},
                    {reply(runtimes({exchange(1), bad_schema}))},
                    "unsupported runtime wire schema"});
    rows.push_back({"discovery rejected",
                    std::nullopt,
                    {},
                    {reply(envelope("Rejected", R"("bad password")"))},
                    "discovery rejected: bad password"});
    rows.push_back({"discovery unknown",
                    std::nullopt,
                    {},
                    {reply(envelope("Unknown", R"("busy")"))},
                    "discovery unknown: busy"});
    rows.push_back({"discovery odd",
                    std::nullopt,
                    {},
                    {reply(envelope("Message", R"("hi")"))},
                    "unexpected Admin discovery response"});
    // The request was read but not answered, so the client cannot know whether it took effect, and
    // the message says so.
    rows.push_back({"discovery unanswered",
                    std::nullopt,
                    {},
                    {zx::testing::read_then_close()},
                    "Admin response unavailable; application unconfirmed"});
    rows.push_back({"login rejected",
                    std::nullopt,
                    {{"ZENTRIVOX_RUNTIME_ID", "1"}},
                    {reply(envelope("Rejected", R"("no")"))},
                    "login rejected: no"});
    // Unknown is not a refusal: the login may have been applied, and the message keeps that apart
    // from Rejected.
    rows.push_back({"login unknown",
                    std::nullopt,
                    {{"ZENTRIVOX_RUNTIME_ID", "1"}},
                    {reply(envelope("Unknown", R"("maybe")"))},
                    "login application unknown: maybe"});
    // A well-formed reply that belongs to discovery is no answer to a login; the reply type has to
    // match the request.
    rows.push_back({"login odd",
                    std::nullopt,
                    {{"ZENTRIVOX_RUNTIME_ID", "1"}},
                    {reply(runtimes({exchange(1)}))},
                    "unexpected Admin login response"});
    // The receipt names runtime 1 although 2 was asked for, so no session is made from it.
    rows.push_back({"wrong runtime",
                    std::nullopt,
                    {{"ZENTRIVOX_RUNTIME_ID", "2"}},
                    {reply(exchange_ready(1))},
                    "wrong runtime in login receipt"});
    // An explicit id skips discovery, so the receipt's descriptor is the first one seen and has to
    // be validated here.
    rows.push_back({"receipt descriptor invalid",
                    std::nullopt,
                    {{"ZENTRIVOX_RUNTIME_ID", "1"}},
                    {reply(ready_edit([](Ready& r) { r.runtime.tcp = "false"; }))},
                    "runtime must support direct TCP clients"});
    rows.push_back(
        {"duplicate asset",
         std::nullopt,
         {{"ZENTRIVOX_RUNTIME_ID", "1"}},
         {reply(ready_edit([](Ready& r) { r.assets = "[" + asset(1) + "," + asset(1) + "]"; }))},
         "duplicate session asset"});
    rows.push_back({"asset without book",
                    std::nullopt,
                    {{"ZENTRIVOX_RUNTIME_ID", "1"}},
                    {reply(ready_edit([](Ready& r) { r.assets = "[" + asset(3) + "]"; }))},
                    "session asset has no discovered book"});
    // Both entries lack a book and the second is also a duplicate. Assets are judged one at a
    // time, so the first entry fails on its book before the second is reached.
    rows.push_back(
        {"the first asset without a book decides",
         std::nullopt,
         {{"ZENTRIVOX_RUNTIME_ID", "1"}},
         {reply(ready_edit([](Ready& r) { r.assets = "[" + asset(3) + "," + asset(3) + "]"; }))},
         "session asset has no discovered book"});
    // 255 is the largest value accepted for either quota.
    rows.push_back({"arena quota 255",
                    std::nullopt,
                    {{"ZENTRIVOX_RUNTIME_ID", "1"}},
                    {reply(ready_edit([](Ready& r) {
                        r.arena_quota = 255;
                        r.max_traders = 255;
                    }))},
                    "ok"});
    rows.push_back({"arena quota 256",
                    std::nullopt,
                    {{"ZENTRIVOX_RUNTIME_ID", "1"}},
                    {reply(ready_edit([](Ready& r) {
                        // Both quotas are too large here, and the message shows that the arena
                        // quota is checked first. The next row leaves it at its default to reach
                        // the trader check.
                        r.arena_quota = 256;
                        r.max_traders = 256;
                    }))},
                    "unsupported Arena quota"});
    rows.push_back({"trader quota 256",
                    std::nullopt,
                    {{"ZENTRIVOX_RUNTIME_ID", "1"}},
                    {reply(ready_edit([](Ready& r) { r.max_traders = 256; }))},
                    "unsupported trader quota"});

    for (auto& row : rows) {
        // The steps are moved out of the row, which is why the loop takes rows by non-const
        // reference. A new server per row keeps unused replies from reaching the next one.
        ScriptServer server(std::move(row.steps));
        auto s = discover_and_login(server.endpoint(), "ann", "pw", row.kind, env_with(row.env));
        EXPECT_EQ(s ? "ok" : s.error().message(), row.expected)
            << row.name << ": " << login_outcome(s);
    }
}

TEST(DiscoverAndLogin, SessionComesFromTheReceipt) {
    ScriptServer server({reply(runtimes({Desc::arena(1), exchange(2)})), reply(exchange_ready(2))});
    auto s =
        discover_and_login("tcp://" + server.endpoint(), "ann", "p\"w", std::nullopt, env_with({}));
    ASSERT_TRUE(s) << s.error().to_string();
    EXPECT_EQ(s->runtime.target.runtime_id, 2u);
    EXPECT_EQ(s->kind, RuntimeKind::Exchange);
    EXPECT_EQ(s->token[0], 1);
    EXPECT_EQ(s->user_id, 42u);
    EXPECT_EQ(s->arena_quota, 3);
    EXPECT_EQ(s->max_traders, 8);
    EXPECT_EQ(s->expires_at_unix_ns, 1700000000000000000u);
    EXPECT_EQ(s->bank_asset_id, std::nullopt);
    ASSERT_EQ(s->assets.size(), 2u);
    EXPECT_EQ(s->assets[1].asset_id, 2u);

    const auto& sent = server.received();
    ASSERT_EQ(sent.size(), 2u);
    // The first four bytes come before the JSON and are skipped. In the raw string the backslash
    // is literal, so this expects the escaped form p\"w on the wire.
    EXPECT_EQ(sent[0].substr(4),
              R"({"type":"ListRuntimes","payload":{"username":"ann","password":"p\"w"}})");
    // The login repeats the credentials and carries the id that selection took from the discovered
    // list.
    EXPECT_EQ(sent[1].substr(4),
              R"({"type":"Login","payload":{"username":"ann","password":"p\"w","runtime_id":2}})");
}

TEST(DiscoverAndLogin, ExplicitIdSkipsDiscovery) {
    ScriptServer server({reply(exchange_ready(12))});
    auto s = discover_and_login(server.endpoint(), "ann", "pw", std::nullopt,
                                env_with({{"ZENTRIVOX_RUNTIME_ID", "+12"}}));
    ASSERT_TRUE(s) << s.error().to_string();
    // A single request shows that no discovery took place.
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_NE(server.received()[0].find(R"("type":"Login")"), std::string::npos);
    // The id is sent as a number, so the plus sign of "+12" is gone.
    EXPECT_NE(server.received()[0].find(R"("runtime_id":12)"), std::string::npos);
}

}  // namespace
}  // namespace zx::api
