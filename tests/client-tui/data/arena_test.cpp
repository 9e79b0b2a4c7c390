/*
 * Runs the arena poller and its thread against a stub service and compares the requests the stub
 * saw with the events that came out. A cycle first carries out queued destroys, then asks for the
 * list, then for each listed arena's details, and sends the details ahead of the list. Most tests
 * call cycle() directly, so their order of events is fixed; the last two go through
 * run_arena_thread. Rig holds the channel ends and the dashboard state that the poller shares with
 * the test.
 */
#include "client-tui/data/arena.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "client-tui/ui/theme.hpp"
#include "client-tui/ui/widgets/participants.hpp"
#include "tests/client-tui/data/arena_stub.hpp"
#include "tests/client-tui/fixtures.hpp"

namespace zx::tui {
namespace {

using namespace std::chrono_literals;
using testing::ArenaStub;
using testing::credential_json;
using testing::info_reply;
using testing::reply;
using testing::status_json;

constexpr std::uint64_t kMe = 42;
const api::Bytes16 kToken = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xfe};

// The arguments of one thread wired to fresh channels, with the far ends kept for the test.
struct Rig {
    // The worker is stopped by resetting this end; no value is ever sent through it.
    chan::Sender<std::monostate> stop_tx;
    chan::Sender<std::uint64_t> commands_tx;
    // Shared with args by pointer, so events() still works after args has been moved into a
    // thread.
    std::shared_ptr<DashboardState> state = std::make_shared<DashboardState>();
    ArenaThreadArgs args;

    // The command channel has 16 slots, so a test can queue destroys before a poller exists to
    // take them. The receivers go into args, while the senders stay here and keep the channels
    // open.
    explicit Rig(std::string endpoint) {
        auto [stx, srx] = chan::bounded<std::monostate>(1);
        auto [ctx, crx] = chan::bounded<std::uint64_t>(16);
        stop_tx = std::move(stx);
        commands_tx = std::move(ctx);
        args = ArenaThreadArgs{std::move(srx), std::move(endpoint), kToken, kMe, std::move(crx),
                               state,          {10ms, 2000ms}};
    }

    // The events sent so far; the names among them are applied, as the aggregator would.
    std::vector<DataEvent> events() {
        // Draining empties the channel: a second call returns only newer events, so tests that
        // check several things keep the first result. It takes the write lock itself, so call it
        // without holding a lock on the state.
        std::vector<DataEvent> out;
        while (auto e = state->receiver().try_recv().first) {
            if (auto* n = std::get_if<ev::AssetNames>(&*e)) {
                auto lock = state->write_lock();
                // Applies a copy, because the event itself is moved into the result just below.
                apply_event(state->data(), ev::AssetNames{*n});
            }
            out.push_back(std::move(*e));
        }
        return out;
    }
};

const char* level_name(LogLevel l) {
    // Every level other than Info and Warn reads as Err.
    return l == LogLevel::Info ? "Info" : l == LogLevel::Warn ? "Warn" : "Err";
}

// Log, Status and Arenas events in a line each; details summarised by their labels.
std::vector<std::string> describe(const std::vector<DataEvent>& events) {
    // Order is kept, and events of other types, such as AssetNames, are left out. A test that
    // cares about those has to look at the events or the state directly.
    std::vector<std::string> out;
    for (const auto& e : events) {
        if (const auto* l = std::get_if<ev::Log>(&e)) {
            out.push_back(fmt::format("Log {} {}", level_name(l->level), l->text));
        } else if (const auto* s = std::get_if<ev::Status>(&e)) {
            out.push_back("Status " + s->text);
        } else if (const auto* a = std::get_if<ev::Arenas>(&e)) {
            std::string ids;
            // Each id brings its own leading space, so an empty list gives the bare line "Arenas".
            for (const auto& r : a->rows)
                ids += fmt::format(" {}", r.arena_id);
            out.push_back("Arenas" + ids);
        } else if (const auto* d = std::get_if<ev::ArenaDetail>(&e)) {
            std::string labels;
            // participant_text uses the language in force now, not the one in force when the event
            // was sent.
            for (const auto& l : d->labels)
                labels += " [" + participant_text(l) + "]";
            out.push_back(fmt::format("Detail {} rows={}{}", d->arena_id, d->rows.size(), labels));
        }
    }
    return out;
}

template <class T>
std::vector<T> only(const std::vector<DataEvent>& events) {
    // T must be one of the variant's types, or get_if does not compile. Matches are copied, so the
    // result outlives a temporary passed in, as in only<ev::ArenaDetail>(rig.events()).
    std::vector<T> out;
    for (const auto& e : events)
        if (const auto* v = std::get_if<T>(&e)) out.push_back(*v);
    return out;
}

// A service with arena 7 (owned by the user, no info) and arena 8 (someone else's, named).
std::string two_arenas(const std::string& req) {
    // Requests are compared as exact text, so a change in spacing or key order falls through to
    // the error at the end. The function keeps no state and answers every cycle alike.
    if (req == R"("ListMine")") {
        return reply("ArenaList", "[" + status_json(7, kMe, "null") + "," +
                                      status_json(8, 99, R"({"name":"Duel","tier":2})") + "]");
    }
    if (req == R"({"GetInfo":{"arena_id":7}})") {
        return info_reply(7, kMe, {credential_json(R"("Generator")", 42)}, R"({"42":[500000,10]})",
                          1'000'000);
    }
    if (req == R"({"GetInfo":{"arena_id":8}})") {
        // The three members cover different cases: 42 has no label but a balance, 43 has a label
        // but no balance, and 99 has a label that is a number, not a string.
        return info_reply(8, 99,
                          {credential_json(R"({"Trader":3})", 42),
                           credential_json(R"({"Trader":4})", 43, R"({"label":"Market maker"})"),
                           credential_json(R"("Generator")", 99, R"({"label":7})")},
                          R"({"42":[250000,5],"99":[9000000,100]})", 2'000'000);
    }
    return reply("Error", R"("unexpected")");
}

TEST(ArenaPoller, OneCycleNamesListsAndDetailsEveryArena) {
    testing::DisplayReset display;
    ArenaStub service(two_arenas);
    Rig rig(service.endpoint());
    {
        auto lock = rig.state->write_lock();
        // 100007 is the asset id of arena 7, as rows[0] below shows. The old name must give way to
        // "A-7", the fallback for an arena without info.
        rig.state->data().asset_names[100007] = "stale";
    }
    ArenaPoller poller(rig.args);
    poller.cycle();

    // One list, then one GetInfo per arena in list order, with nothing asked twice.
    EXPECT_EQ(service.requests(),
              (std::vector<std::string>{R"("ListMine")", R"({"GetInfo":{"arena_id":7}})",
                                        R"({"GetInfo":{"arena_id":8}})"}));
    for (const auto& t : service.tokens())
        EXPECT_EQ(t, kToken);
    // Has to come before the names are read below, since events() is what applies them to the
    // state.
    const auto events = rig.events();
    {
        auto lock = rig.state->read_lock();
        EXPECT_EQ(rig.state->data().asset_names.at(100007), "A-7");
        EXPECT_EQ(rig.state->data().asset_names.at(100008), "Duel");
    }
    // Exactly the user's own credentials carry the suffix, in an arena the user owns as in
    // one the user joined; a non-string label is no label.
    EXPECT_EQ(describe(events),
              (std::vector<std::string>{
                  "Detail 7 rows=1 [Generator (me)]",
                  "Detail 8 rows=3 [Trader 3 (me)] [Market maker] [Generator]", "Arenas 7 8"}));

    const auto arenas = only<ev::Arenas>(events);
    ASSERT_EQ(arenas.size(), 1u);
    const auto& rows = arenas[0].rows;
    // The missing name stays nullopt in the row, although the asset name falls back to "A-7". The
    // last field is true here and false for arena 8, whose owner is 99.
    EXPECT_EQ(rows[0], (ArenaRow{"Trade", "INV7", std::nullopt, 7, 100007, 2, true}));
    EXPECT_EQ(rows[1], (ArenaRow{"Trade", "INV8", "Duel", 8, 100008, 2, false}));

    const auto details = only<ev::ArenaDetail>(events);
    const auto& member = details[1];
    // The name is empty because the service gave no label; "Trader 3 (me)" is put together at
    // display time from the 3 and the flag for the user's own credential.
    EXPECT_EQ(member.labels[0], (ParticipantLabel{"", 42, 250000, 5, false, true, 3}));
    // User 43 has no entry among the balances, so cash and inventory are 0 rather than the member
    // being dropped.
    EXPECT_EQ(member.labels[1], (ParticipantLabel{"Market maker", 43, 0, 0, false, false, 4}));
    // A new row starts with current and initial values equal, both from the balance [250000, 5],
    // and takes its initial price from the arena's 2'000'000.
    const ParticipantRow& row = member.rows[0];
    EXPECT_EQ(row.user_id, 42u);
    EXPECT_EQ(row.cash, 250000);
    EXPECT_EQ(row.inventory, 5);
    EXPECT_EQ(row.initial_cash, 250000);
    EXPECT_EQ(row.initial_inventory, 5);
    EXPECT_EQ(row.initial_price, 2'000'000u);
    EXPECT_EQ(row.fill_count, 0u);
    EXPECT_TRUE(row.returns.empty());
    EXPECT_EQ(row.returns_limit, 150u);
}

// The poller says who a member is; the name follows the language in force when it is shown,
// also for members listed before a switch.
TEST(ArenaPoller, LabelsFollowTheLanguageInForce) {
    testing::DisplayReset display;
    ArenaStub service(two_arenas);
    Rig rig(service.endpoint());
    ArenaPoller(rig.args).cycle();
    const auto details = only<ev::ArenaDetail>(rig.events());
    ASSERT_EQ(details.size(), 2u);
    // Switched only after the labels were sent. Text formatted inside the poller would stay
    // English and fail the next two checks.
    toggle_language();
    EXPECT_EQ(participant_text(details[0].labels[0]), "生成者 (我)");
    EXPECT_EQ(participant_text(details[1].labels[0]), "交易者 3 (我)");
    // A label that came from the service is shown as it is, in either language.
    EXPECT_EQ(participant_text(details[1].labels[1]), "Market maker");
}

TEST(ArenaPoller, KnownParticipantsKeepTheirRows) {
    ArenaStub service(two_arenas);
    Rig rig(service.endpoint());
    {
        auto lock = rig.state->write_lock();
        ParticipantRow seasoned;
        seasoned.user_id = 42;
        seasoned.fill_count = 9;
        seasoned.returns = {0.01, 0.02};
        // The key is arena and user together, so this row makes user 42 known in arena 8 only.
        rig.state->data().participants[{8, 42}] = seasoned;
    }
    ArenaPoller(rig.args).cycle();
    const auto details = only<ev::ArenaDetail>(rig.events());
    ASSERT_EQ(details.size(), 2u);
    // Every label is still sent; only the unknown users get rows.
    EXPECT_EQ(details[1].labels.size(), 3u);
    std::vector<std::uint64_t> new_users;
    for (const auto& r : details[1].rows)
        new_users.push_back(r.user_id);
    // In the order of the credentials, with 42 left out.
    EXPECT_EQ(new_users, (std::vector<std::uint64_t>{43, 99}));

    // Applied, the refresh leaves the seasoned row alone.
    auto lock = rig.state->write_lock();
    // The event still holds a label for user 42 but no row. Had a fresh row been sent and applied,
    // the 9 fills and two returns would be gone.
    apply_event(rig.state->data(), DataEvent{details[1]});
    const ParticipantRow& kept = rig.state->data().participants.at({8, 42});
    EXPECT_EQ(kept.fill_count, 9u);
    EXPECT_EQ(kept.returns.size(), 2u);
}

TEST(ArenaPoller, EveryCycleSendsTheListAndTheNames) {
    ArenaStub service(two_arenas);
    Rig rig(service.endpoint());
    // One poller for all the cycles, since cycles() counts per object.
    ArenaPoller poller(rig.args);
    for (int i = 0; i < 10; ++i)
        poller.cycle();
    EXPECT_EQ(poller.cycles(), 10u);
    const auto events = rig.events();
    // The service's answers never change here, so ten lists show that an unchanged list is sent
    // again, not held back.
    EXPECT_EQ(only<ev::Arenas>(events).size(), 10u);
    EXPECT_EQ(only<ev::AssetNames>(events).size(), 10u);
}

TEST(ArenaPoller, QueuedDestroysRunBeforeTheListAndAreNeverRepeated) {
    // One destroy succeeds, one is refused and one has an unknown outcome, so each way a destroy
    // can end is met within a single cycle.
    ArenaStub service([](const std::string& req) {
        if (req == R"({"Destroy":{"arena_id":5}})") return reply("Destroyed", R"({"arena_id":5})");
        if (req == R"({"Destroy":{"arena_id":6}})") return reply("Error", R"("not the owner")");
        if (req == R"({"Destroy":{"arena_id":9}})") return reply("Unknown", R"("timeout")");
        if (req == R"("ListMine")") return reply("ArenaList", "[]");
        return reply("Error", R"("unexpected")");
    });
    Rig rig(service.endpoint());
    // Queued before the poller exists; the first cycle must take all three, not one per cycle.
    ASSERT_TRUE(rig.commands_tx.send(5));
    ASSERT_TRUE(rig.commands_tx.send(6));
    ASSERT_TRUE(rig.commands_tx.send(9));
    ArenaPoller poller(rig.args);
    poller.cycle();
    poller.cycle();

    // The second cycle adds just a ListMine. The refused destroy is not tried again, and neither
    // is the unknown one, which may already have taken effect at the service.
    EXPECT_EQ(service.requests(),
              (std::vector<std::string>{
                  R"({"Destroy":{"arena_id":5}})", R"({"Destroy":{"arena_id":6}})",
                  R"({"Destroy":{"arena_id":9}})", R"("ListMine")", R"("ListMine")"}));
    // A success logs first and then sets the status; a failure does it the other way round.
    // Failures do not hold up the list, and the two empty lists give the two bare "Arenas" lines.
    EXPECT_EQ(describe(rig.events()),
              (std::vector<std::string>{
                  "Log Info Arena 5 destroyed",
                  "Status Arena 5 destroyed",
                  "Status Destroy arena 6: Arena destroy failed: not the owner",
                  "Log Err Destroy arena 6: Arena destroy failed: not the owner",
                  "Status Destroy arena 9: Arena application unknown; do not resend "
                  "automatically: timeout",
                  "Log Err Destroy arena 9: Arena application unknown; do not resend "
                  "automatically: timeout",
                  "Arenas",
                  "Arenas",
              }));
}

TEST(ArenaPoller, FailedRequestsLeaveTheDashboardAlone) {
    struct Row {
        const char* name;
        std::string list_reply;
        std::vector<std::string> events;
    };
    const Row rows[] = {
        {"service error",
         reply("Error", R"("quota service down")"),
         {"Log Warn Arena refresh: Arena list failed: quota service down"}},
        {"unknown outcome",
         reply("Unknown", R"("busy")"),
         {"Log Warn Arena refresh: Arena application unknown; do not resend automatically: busy"}},
        {"other answer",
         reply("Left", R"({"arena_id":1})"),
         {R"(Log Warn Arena refresh: Unexpected response: Left {"arena_id":1})"}},
    };
    for (const auto& r : rows) {
        // Captures the row by reference, which is fine because the stub ends with this pass of the
        // loop.
        ArenaStub service([&](const std::string&) { return r.list_reply; });
        Rig rig(service.endpoint());
        ArenaPoller(rig.args).cycle();
        // The warning is the sole line. No Arenas event follows a failed list, so an empty list is
        // never mistaken for a failure.
        EXPECT_EQ(describe(rig.events()), r.events) << r.name;
        auto lock = rig.state->read_lock();
        // events() above would have applied any names sent, so an empty map shows that none were.
        EXPECT_TRUE(rig.state->data().asset_names.empty()) << r.name;
    }

    // Nothing listens: a transport error, also retried quietly by the next cycle.
    Rig rig("127.0.0.1:1");
    ArenaPoller poller(rig.args);
    poller.cycle();
    const auto lines = describe(rig.events());
    ASSERT_EQ(lines.size(), 1u);
    // Compares just the start, so whatever follows the address in the message does not matter.
    EXPECT_TRUE(lines[0].starts_with(
        "Log Warn Arena refresh: Failed to connect to Arena Service at 127.0.0.1:1"))
        << lines[0];
}

TEST(ArenaPoller, AnArenaWhoseDetailsFailIsStillListed) {
    // GetInfo for arena 7 falls through to the "gone" error, while arena 8 answers but has an
    // array where its info object would be.
    ArenaStub service([](const std::string& req) {
        if (req == R"("ListMine")") {
            return reply("ArenaList",
                         "[" + status_json(7, kMe, "null") + "," + status_json(8, 99, "[]") + "]");
        }
        if (req == R"({"GetInfo":{"arena_id":8}})") {
            return info_reply(8, 99, {credential_json(R"({"Trader":1})", 42)}, "{}", 5);
        }
        return reply("Error", R"("gone")");
    });
    Rig rig(service.endpoint());
    ArenaPoller(rig.args).cycle();
    // Arena 7 has no Detail line and no warning either, yet it stays in the list. Arena 8's member
    // gets a row even though the balances are empty.
    EXPECT_EQ(describe(rig.events()),
              (std::vector<std::string>{"Detail 8 rows=1 [Trader 1 (me)]", "Arenas 7 8"}));
    auto lock = rig.state->read_lock();
    EXPECT_EQ(rig.state->data().asset_names.at(100008), "A-8");  // info not an object
}

TEST(ArenaThread, WithoutAnEndpointItWarnsAndEnds) {
    Rig rig("");
    // Called on the test's own thread and never told to stop, so the test finishes only if the
    // function returns by itself.
    run_arena_thread(std::move(rig.args));
    EXPECT_EQ(describe(rig.events()),
              (std::vector<std::string>{
                  "Log Warn Arena endpoint not configured — arena screen disabled"}));
}

TEST(ArenaThread, CyclesUntilStoppedAndTakesCommandsBetweenCycles) {
    ArenaStub service([](const std::string& req) {
        if (req == R"("ListMine")") return reply("ArenaList", "[]");
        return reply("Destroyed", R"({"arena_id":3})");
    });
    Rig rig(service.endpoint());
    auto commands = rig.commands_tx;
    // The lambda must be mutable: otherwise its captured args would be const and could not be
    // moved on into run_arena_thread.
    std::thread worker(
        [args = std::move(rig.args)]() mutable { run_arena_thread(std::move(args)); });
    // One deadline for both waits, 5 seconds in total. If it passes, the loops end and the test
    // goes on instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    auto lists = [&] {
        std::size_t n = 0;
        for (const auto& r : service.requests())
            n += r == R"("ListMine")";
        return n;
    };
    // Three lists show that the thread repeats its cycle by itself before any command is sent.
    while (lists() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    ASSERT_TRUE(commands.send(3));
    while (service.requests().size() < 5 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(2ms);
    // Closing the channel is the stop signal, so it has to come before join(), which would
    // otherwise wait for a thread still cycling.
    rig.stop_tx.reset();
    worker.join();

    // Read after the join, so no event can arrive later and the lines are complete.
    const auto lines = describe(rig.events());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Log Info Arena: connected to " + service.endpoint());
    // Searched for rather than expected at a fixed place, because the number of "Arenas" lines
    // before it depends on timing.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Status Arena 3 destroyed"), lines.end());
    const auto reqs = service.requests();
    // Exactly one, however many cycles ran after the command was taken.
    EXPECT_EQ(std::count(reqs.begin(), reqs.end(), R"({"Destroy":{"arena_id":3}})"), 1);
}

}  // namespace
}  // namespace zx::tui
