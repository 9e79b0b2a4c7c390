// A misbehaving admin service against the login flow: the attempt fails with the service's
// fault on the login screen, nothing is retried behind the user's back, and the user's next
// attempt logs in.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client-api/session/login.hpp"
#include "client-tui/login_flow.hpp"
#include "sim/admin_service.hpp"
#include "sim/runtimes.hpp"
#include "tests/fault/harness.hpp"

namespace zx::fault {
namespace {

using Bytes = std::vector<std::byte>;

// What the front does on the spoiled connection. Each fault strikes only after the whole request
// has been read, so the client has finished sending and can't tell whether the service acted on
// it.
enum class LoginFault {
    CloseAfterRequest,
    ResetAfterRequest,
    NoAnswer,
    CutBody,
    ZeroLength,
    Garbage
};

// Reads one length-prefixed frame, prefix included.
bool read_frame(Conn& c, Bytes& out) {
    // The prefix stays in the first four bytes and the body is read in behind it, so forward can
    // pass the buffer on unchanged.
    out.assign(4, std::byte{0});
    if (!c.read(out)) return false;
    const std::uint32_t n = net::get_u32_le(out.data());
    // The length is checked before the buffer grows: 1,048,576 bytes still pass, one more ends the
    // connection unanswered.
    if (n > (1u << 20)) return false;
    out.resize(4 + n);
    return c.read(std::span(out).subspan(4));
}

// The simulator's admin service behind a front that spoils the answer of one connection:
// the first (runtime list) or the second (login).
class AdminFront {
  public:
    // The initialisers run in the order the members are declared, so directory_ exists before
    // start_sim shares it.
    AdminFront(LoginFault fault, int spoiled)
        : fault_(fault),
          spoiled_(spoiled),
          directory_(make_directory()),
          sim_(start_sim(directory_)),
          server_([this](Conn& c, int i) { serve(c, i); }) {}

    std::string endpoint() const { return server_.endpoint(); }
    int accepted() const { return server_.accepted(); }

  private:
    // Runtime endpoints where nothing listens, so the data layer started at login idles.
    static std::shared_ptr<sim::Directory> make_directory() {
        // Only the number behind the colon is kept as the base for the port plan. The cap leaves
        // at least 535 port numbers above the base: 65200 would become 65000.
        const std::string free = closed_endpoint();
        const auto port = std::stoi(free.substr(free.find(':') + 1));
        const auto base = static_cast<std::uint16_t>(std::min(port, 65000));
        return std::make_shared<sim::Directory>(
            std::vector<sim::UserAccount>{{"ann", "pw", 1001}},
            sim::build_runtimes(sim::PortPlan::from_admin(base), false));
    }
    static std::unique_ptr<sim::TcpServer> start_sim(std::shared_ptr<sim::Directory> d) {
        // Port 0 lets the system pick a free port, which forward later asks sim_ for. A front
        // without its simulator can't run any row, and a gtest ASSERT can't leave a function that
        // returns a value, hence the abort.
        auto started = sim::start_admin_service(std::move(d), 0, [](const std::string&) {});
        if (!started) std::abort();
        return std::move(*started);
    }

    // Handles one request per connection. Indexes count from 0 and only one equals spoiled_: with
    // spoiled_ 1 the runtime list (0) passes, the login (1) is spoiled, and connections 2 and 3 of
    // the next attempt pass again.
    void serve(Conn& c, int index) {
        Bytes request;
        if (!read_frame(c, request)) return;
        if (index != spoiled_) return forward(c, request);
        switch (fault_) {
            case LoginFault::CloseAfterRequest:
                return c.end(Ending::Close);
            case LoginFault::ResetAfterRequest:
                return c.end(Ending::Reset);
            // The connection stays open, so only the client's own timeout can end the wait; the 60
            // s just bound the script.
            case LoginFault::NoAnswer:
                return hold_until_peer_closes(c.socket(), 60s);
            case LoginFault::CutBody: {
                // Announces 200 bytes but carries 10 after the prefix, so the close leaves the
                // body 190 bytes short.
                Bytes half(4 + 10, std::byte{'{'});
                net::put_u32_le(half.data(), 200);
                (void)c.send(half);
                return c.end(Ending::Close);
            }
            // Four zero bytes are a complete prefix for an empty body. Holding the connection
            // afterwards means the error has to come from the length itself, not from a close.
            case LoginFault::ZeroLength:
                (void)c.send(Bytes(4));
                return hold_until_peer_closes(c.socket(), 60s);
            case LoginFault::Garbage: {
                // Valid JSON under a correct length prefix: framing and parsing succeed, so the
                // refusal has to come from the check of the content.
                const std::string body = R"({"type":"Ready","payload":{"user_id":0}})";
                Bytes out(4);
                net::put_u32_le(out.data(), static_cast<std::uint32_t>(body.size()));
                for (char ch : body)
                    out.push_back(static_cast<std::byte>(ch));
                (void)c.send(out);
                return hold_until_peer_closes(c.socket(), 60s);
            }
        }
    }

    void forward(Conn& c, const Bytes& request) {
        auto addr = net::resolve("127.0.0.1:" + std::to_string(sim_->port()));
        if (!addr) return;
        // Each request gets its own upstream connection. A failure on the way returns without an
        // answer, which the client sees as a missing response.
        auto up = net::connect(*addr, 2s);
        if (!up || !send_bytes(*up, request)) return;
        Bytes head(4);
        if (!net::read_exact(*up, head, net::deadline_in(5s))) return;
        Bytes body(net::get_u32_le(head.data()));
        if (!net::read_exact(*up, body, net::deadline_in(5s))) return;
        if (c.send(head)) (void)c.send(body);
    }

    LoginFault fault_;
    int spoiled_;
    std::shared_ptr<sim::Directory> directory_;
    std::unique_ptr<sim::TcpServer> sim_;
    // Declared last so that it is built after, and destroyed before, the members its script uses.
    LoopbackServer server_;
};

// Drives the login screen until the running attempt has an outcome.
void settle(tui::App& app) {
    // The outcome only reaches the screen through process_login, so each poll calls it before
    // looking at in_progress. Running out of time is recorded as a failure but doesn't stop the
    // calling test.
    EXPECT_TRUE(eventually([&] {
        tui::process_login(app);
        return !app.login.in_progress;
    }));
}

// The error is searched for right behind the "s): " of the status line, so the beginning of the
// message is enough.
struct LoginRow {
    std::string name;
    LoginFault fault;
    int spoiled;  // 0: the runtime list, 1: the login
    std::string error;
};
void PrintTo(const LoginRow& r, std::ostream* os) {
    *os << r.name;
}

class Login : public ::testing::TestWithParam<LoginRow> {};

TEST_P(Login, AnAttemptFailsOnceAndTheNextLogsIn) {
    const LoginRow& r = GetParam();
    AdminFront admin(r.fault, r.spoiled);
    tui::App app;
    app.login.servers.push_back(tui::ServerEntry{"S", "127.0.0.1", admin.endpoint(), {}, {}});
    app.login.username = "ann";
    app.login.password = "pw";
    // The environment lookup finds nothing, so variables set on the machine can't change the
    // result, and the short timeouts let the unanswered rows fail quickly.
    app.login.login_fn = [](const std::string& ep, const std::string& user, const std::string& pass,
                            const std::optional<std::string>& kind) {
        const api::LoginEnvironment env{[](const char*) { return std::nullopt; },
                                        api::AdminTimeouts{2000ms, 300ms}};
        return api::discover_and_login(ep, user, pass, kind, env);
    };

    tui::start_login_attempt(app, true);
    settle(app);
    ASSERT_TRUE(app.login.status_message.has_value());
    EXPECT_TRUE(app.login.status_message->starts_with("✗ Auth failed ("))
        << *app.login.status_message;
    EXPECT_NE(app.login.status_message->find("s): " + r.error), std::string::npos)
        << *app.login.status_message;
    EXPECT_EQ(app.view.screen, tui::Screen::Login);
    // Whatever became of the request, it is not sent again by itself.
    std::this_thread::sleep_for(200ms);
    // A retry could also be started by the screen's own polling, so the wait alone would not show
    // it.
    for (int i = 0; i < 10; ++i)
        tui::process_login(app);
    // Spoiling the runtime list ends the attempt after one connection; spoiling the login takes
    // two, the list and the login.
    EXPECT_EQ(admin.accepted(), r.spoiled + 1);

    tui::start_login_attempt(app, true);
    settle(app);
    EXPECT_EQ(app.view.screen, tui::Screen::Overview) << app.login.status_message.value_or("");
    // A good attempt adds two connections, so the total is 3 or 4.
    EXPECT_EQ(admin.accepted(), r.spoiled + 3);
    // Dropped before the joins, which block until each worker has returned; nothing else in this
    // test tells the workers to end.
    app.worker_link.reset();
    for (auto& w : app.worker_threads)
        w.handle.join();
}

INSTANTIATE_TEST_SUITE_P(
    LoginFaults, Login,
    ::testing::Values(
        LoginRow{"close_after_the_runtime_list_request", LoginFault::CloseAfterRequest, 0,
                 "Admin response unavailable; application unconfirmed"},
        LoginRow{"close_after_the_login_request", LoginFault::CloseAfterRequest, 1,
                 "Admin response unavailable; application unconfirmed"},
        LoginRow{"reset_after_the_login_request", LoginFault::ResetAfterRequest, 1,
                 "Admin response unavailable; application unconfirmed"},
        LoginRow{"login_never_answered", LoginFault::NoAnswer, 1,
                 "Admin response unavailable; application unconfirmed"},
        LoginRow{"body_cut_short", LoginFault::CutBody, 1,
                 "incomplete Admin response; application unconfirmed"},
        LoginRow{"zero_length_answer", LoginFault::ZeroLength, 0, "invalid Admin response size"},
        LoginRow{"malformed_login_receipt", LoginFault::Garbage, 1, "invalid Admin response"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zx::fault
