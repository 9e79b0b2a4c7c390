// A misbehaving arena service against the arena thread: every cycle reports its failure and
// the next cycle comes, the thread runs until stopped, and a destroy whose outcome is not
// confirmed is never sent again.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "client-tui/data/arena.hpp"
#include "tests/fault/harness.hpp"

namespace zx::fault {
namespace {

// Error and Unknown are well-formed replies with a status. The other four break the exchange
// itself: silence, a close after the request, a body that does not parse, and a length over the
// limit.
enum class Answer { Error, Unknown, Nothing, Close, Garbage, TooLarge };

// Answers every request the same wrong way and records the request texts.
class ArenaService {
  public:
    explicit ArenaService(Answer answer)
        : answer_(answer), server_([this](Conn& c, int) { serve(c); }) {}

    std::string endpoint() const { return server_.endpoint(); }
    // Scripts may still be recording while a test counts, hence the lock. Only the start of a text
    // is compared, so a prefix must be long enough to be unambiguous: the closing braces after
    // arena id 5 keep 50 out.
    std::size_t count(std::string_view prefix) const {
        std::lock_guard lk(mu_);
        return std::count_if(requests_.begin(), requests_.end(),
                             [&](const std::string& r) { return r.starts_with(prefix); });
    }

  private:
    void serve(Conn& c) {
        std::byte len[4];
        if (!c.read(len)) return;
        const std::uint32_t n = net::get_u32_le(len);
        // The lower bound keeps substr(16) below within the string, and the upper one caps the
        // allocation. On return the server closes the connection, so a request of any other size
        // gets no answer.
        if (n < 16 || n > 4096) return;
        std::string body(n, '\0');
        if (!c.read(std::as_writable_bytes(std::span(body)))) return;
        {
            // Recording comes before the reply, so a request whose answer the client has seen is
            // already counted. The lock ends with this block, because some answers hold the
            // connection for up to 60 s and count would block meanwhile.
            std::lock_guard lk(mu_);
            requests_.push_back(body.substr(16));
        }
        std::string reply;
        switch (answer_) {
            case Answer::Error:
                reply = R"({"status":"Error","data":"arena store offline"})";
                break;
            case Answer::Unknown:
                reply = R"({"status":"Unknown","data":"timeout"})";
                break;
            case Answer::Garbage:
                // The JSON has a text as arena_id and stray characters after its end, so the reply
                // arrives whole but cannot be deserialized.
                reply = R"({"status":"ArenaList","data":[{"arena_id":"x"}]} trailing)";
                break;
            case Answer::TooLarge: {
                std::byte big[4];
                // Announces 1,048,577 bytes, one more than 1 MiB, and sends no body. The
                // connection stays open, so the client has only the length to go by.
                net::put_u32_le(big, (1u << 20) + 1);
                (void)c.send(big);
                return hold_until_peer_closes(c.socket(), 60s);
            }
            case Answer::Nothing:
                return hold_until_peer_closes(c.socket(), 60s);
            case Answer::Close:
                return c.end(Ending::Close);
        }
        std::byte prefix[4];
        net::put_u32_le(prefix, static_cast<std::uint32_t>(reply.size()));
        if (c.send(prefix)) (void)c.send(std::as_bytes(std::span(reply)));
    }

    Answer answer_;
    mutable std::mutex mu_;
    std::vector<std::string> requests_;
    LoopbackServer server_;  // last: its scripts use the members above
};

// The arena thread against `endpoint`, cycling every 20 ms, on a worker of its own.
std::unique_ptr<Worker> start_arena_thread(std::string endpoint,
                                           chan::Receiver<std::uint64_t> commands,
                                           std::shared_ptr<DashboardState> state) {
    // Worker takes a std::function, which needs a copyable callable. The shared pointer gives it
    // one and still lets the body move the arguments out, which works because the body runs once.
    auto args = std::make_shared<tui::ArenaThreadArgs>(
        tui::ArenaThreadArgs{{},
                             std::move(endpoint),
                             {},
                             42,
                             std::move(commands),
                             std::move(state),
                             tui::ArenaTiming{.cycle_pause = 20ms, .request_timeout = 300ms}});
    return std::make_unique<Worker>([args](chan::Receiver<std::monostate> stop) {
        // The stop receiver belongs to the channel that Worker makes, so it can be filled in only
        // here, before the thread loop starts.
        args->stop = std::move(stop);
        tui::run_arena_thread(std::move(*args));
    });
}

struct ArenaRow {
    std::string name;
    Answer answer;
    std::string refresh;  // the beginning of each cycle's warning after "Arena refresh: "
    std::string destroy;  // the beginning of the destroy's error after "Destroy arena 5: "
};
// gtest finds this overload by the argument's type and prints the row's name in place of a byte
// dump.
void PrintTo(const ArenaRow& r, std::ostream* os) {
    *os << r.name;
}

class Arena : public ::testing::TestWithParam<ArenaRow> {};

TEST_P(Arena, EveryCycleFailsAndTheNextOneComes) {
    const ArenaRow& r = GetParam();
    ArenaService service(r.answer);
    auto state = std::make_shared<DashboardState>();
    EventTap tap(state);
    auto [commands_tx, commands_rx] = chan::bounded<std::uint64_t>(16);
    // Queued before the thread starts, so the destroy is waiting from the beginning and the later
    // cycles give a resend the chance to show.
    ASSERT_TRUE(commands_tx.send(5));
    // Declared after the service and the tap, so an ASSERT that leaves early stops the worker
    // before either of them goes.
    const auto worker = start_arena_thread(service.endpoint(), std::move(commands_rx), state);

    const std::string refresh = "Arena refresh: " + r.refresh;
    auto refreshes = [&] {
        return tap.count_logs([&](const std::string& t) { return t.starts_with(refresh); });
    };
    // With the silent service, three refreshes of up to 300 ms each plus the pauses come to about
    // a second, well within the 15 s that eventually allows.
    ASSERT_TRUE(eventually([&] { return refreshes() >= 3; }))
        << ::testing::PrintToString(tap.log_texts());
    EXPECT_FALSE(worker->returned()) << "the arena thread runs until stopped";
    // The worker has to end before the tap finishes: nothing is sent after the tap's last drain
    // then, and the counts below are final.
    EXPECT_TRUE(worker->stop());
    tap.finish();

    EXPECT_EQ(service.count(R"({"Destroy":{"arena_id":5}})"), 1u) << "never resent";
    EXPECT_GE(service.count(R"("ListMine")"), 3u);
    const auto logs = tap.logs();
    const auto destroy = std::count_if(logs.begin(), logs.end(), [&](const auto& l) {
        return l.first == LogLevel::Err && l.second.starts_with("Destroy arena 5: " + r.destroy);
    });
    EXPECT_EQ(destroy, 1);
    // Seen where the user pressed "x", once.
    const auto statuses = tap.statuses();
    ASSERT_EQ(statuses.size(), 1u);
    EXPECT_TRUE(statuses[0].starts_with("Destroy arena 5: " + r.destroy)) << statuses[0];
}

INSTANTIATE_TEST_SUITE_P(
    ArenaFaults, Arena,
    ::testing::Values(ArenaRow{"answers_Error", Answer::Error,
                               "Arena list failed: arena store offline",
                               "Arena destroy failed: arena store offline"},
                      ArenaRow{"answers_Unknown", Answer::Unknown,
                               "Arena application unknown; do not resend automatically: timeout",
                               "Arena application unknown; do not resend automatically: timeout"},
                      ArenaRow{"answers_nothing", Answer::Nothing, "Arena recv (len) failed",
                               "Arena recv (len) failed"},
                      ArenaRow{"closes_after_the_request", Answer::Close, "Arena recv (len) failed",
                               "Arena recv (len) failed"},
                      ArenaRow{"malformed_answer", Answer::Garbage,
                               "Failed to deserialize response", "Failed to deserialize response"},
                      ArenaRow{"answer_over_the_size_limit", Answer::TooLarge,
                               "Arena response too large", "Arena response too large"}),
    [](const auto& info) { return info.param.name; });

// With nothing listening the thread keeps cycling too.
TEST(ArenaFaults, NothingListening) {
    // The port was bound and released again, so a connection attempt finds no listener. No command
    // is queued here; only the refreshes are checked.
    const std::string endpoint = closed_endpoint();
    auto state = std::make_shared<DashboardState>();
    EventTap tap(state);
    auto [commands_tx, commands_rx] = chan::bounded<std::uint64_t>(16);
    const auto worker = start_arena_thread(endpoint, std::move(commands_rx), state);
    const std::string refresh =
        fmt::format("Arena refresh: Failed to connect to Arena Service at {}", endpoint);
    ASSERT_TRUE(eventually([&] {
        return tap.count_logs([&](const std::string& t) { return t.starts_with(refresh); }) >= 3;
    })) << ::testing::PrintToString(tap.log_texts());
    EXPECT_FALSE(worker->returned());
    EXPECT_TRUE(worker->stop());
}

}  // namespace
}  // namespace zx::fault
