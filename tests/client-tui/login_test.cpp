#include "client-tui/login_flow.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/login/login_screen.hpp"
#include "tests/client-tui/fixtures.hpp"

namespace zx::tui {
namespace {

using namespace zx::tui::testing;
using term::KeyCode;

// A login screen with `n` servers whose probes the test answers by hand.
struct LoginFixture {
    App app;
    // A result sent here has no effect until the next process_login call, which lets a test look
    // at the state between two answers.
    chan::Sender<api::ProbeResult> probes;
    // Atomic because the login function counts on the attempt's thread while the test reads on its
    // own.
    std::atomic<int> logins{0};

    // The login function captures this, so the fixture must stay at its address and outlive a
    // running attempt. The atomic member already rules out copying and moving it.
    explicit LoginFixture(std::size_t n) {
        auto [tx, rx] = chan::unbounded<api::ProbeResult>();
        probes = std::move(tx);
        app.login.probe_rx = std::move(rx);
        for (std::size_t i = 0; i < n; ++i) {
            app.login.servers.push_back(
                ServerEntry{fmt::format("S{}", i), "h", fmt::format("h{}:11001", i), {}, {}});
            // Kept parallel to servers: a probe result carries an index, and that index must be
            // valid in both vectors.
            app.login.probe_status.push_back(ProbeStatus::Probing);
        }
        app.login.login_fn = [this](
                                 const std::string&, const std::string&, const std::string& pass,
                                 const std::optional<std::string>&) -> Result<api::RuntimeSession> {
            ++logins;
            // Only the password "bad" is refused. Both strings show up in the status line, joined
            // as "Login rejected: Rejected".
            if (pass == "bad") return fail("Login rejected", "Rejected");
            return api::RuntimeSession{};
        };
    }

    // Runs login processing until the attempt has an outcome.
    void settle() {
        // Waits for at least 10 seconds (5000 rounds of 2 ms) and then gives up without an error,
        // so a hung attempt shows up in the expectations that follow. process_login belongs inside
        // the loop, since it is what clears in_progress once the thread has answered.
        for (int i = 0; i < 5000 && app.login.in_progress; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            process_login(app);
        }
    }
};

TEST(LoginFlow, AutoSelectsFirstReachableAndLogsInOnce) {
    LoginFixture f(3);
    f.app.login.username = "alice";
    f.app.login.password = "pw";
    f.app.login.auto_login = true;
    // Server 0 is the initial selection and turns out unreachable, while 1 and 2 have not
    // answered. The selection has nowhere better to go, and automatic login holds back.
    f.probes.send({0, false});
    process_login(f.app);
    EXPECT_EQ(f.app.login.selected_server, 0u);
    EXPECT_FALSE(f.app.login.in_progress);  // selected server not reachable

    // One pass does two things: it moves the selection to server 1 and starts the attempt there.
    // Server 2 is still probing and does not delay it.
    f.probes.send({1, true});
    process_login(f.app);
    EXPECT_EQ(f.app.login.probe_status,
              (std::vector<ProbeStatus>{ProbeStatus::Unreachable, ProbeStatus::Reachable,
                                        ProbeStatus::Probing}));
    EXPECT_EQ(f.app.login.selected_server, 1u);
    EXPECT_TRUE(f.app.login.auto_login_tried);
    f.settle();
    EXPECT_EQ(f.app.view.screen, Screen::Overview);
    ASSERT_TRUE(f.app.hub);
    EXPECT_EQ(f.app.status_label, "alice");
    EXPECT_EQ(f.logins.load(), 1);
    // The link is given up before the joins, so no worker is waited for while the test still holds
    // it.
    f.app.worker_link.reset();
    for (auto& w : f.app.worker_threads)
        w.handle.join();
}

TEST(LoginFlow, MovingTheSelectionStopsAutoSelectionButNotAutoLogin) {
    LoginFixture f(3);
    f.app.login.username = "alice";
    f.app.login.password = "bad";
    f.app.login.auto_login = true;
    // Down moves the selection only while the list has the focus. Two presses take it from server
    // 0 to server 2, the last of the three.
    f.app.login.focus = LoginFocus::ServerList;
    handle_login_key(f.app, key(KeyCode::Down));
    handle_login_key(f.app, key(KeyCode::Down));
    EXPECT_TRUE(f.app.login.selection_moved);
    // Server 1 would win the automatic selection, but a selection moved by hand stays at 2. Server
    // 2 has not answered yet, so no attempt starts either.
    f.probes.send({1, true});
    process_login(f.app);
    EXPECT_EQ(f.app.login.selected_server, 2u);
    EXPECT_FALSE(f.app.login.in_progress);
    f.probes.send({2, true});
    process_login(f.app);  // starts the attempt; a fast thread may already have answered
    EXPECT_TRUE(f.app.login.auto_login_tried);
    f.settle();
    ASSERT_TRUE(f.app.login.status_message.has_value());
    EXPECT_EQ(*f.app.login.status_message, "✗ Auth failed (0s): Login rejected: Rejected");
    // Another pass after the failure must not retry, even though server 2 remains reachable; the
    // count stays at 1.
    process_login(f.app);
    EXPECT_FALSE(f.app.login.in_progress);  // automatic login happens once
    EXPECT_EQ(f.logins.load(), 1);
}

TEST(LoginFlow, EnterNeedsAUsername) {
    LoginFixture f(1);
    f.app.login.focus = LoginFocus::Password;
    handle_login_key(f.app, key(KeyCode::Enter));
    // Comparing whole optionals makes a missing message a plain test failure instead of a read
    // from an empty optional.
    EXPECT_EQ(f.app.login.status_message, std::optional<std::string>("Username is required"));
    EXPECT_EQ(f.app.login.focus, LoginFocus::Username);
    EXPECT_FALSE(f.app.login.in_progress);
}

TEST(LoginFlow, EscCancelsAnAttemptAndAllowsANewOne) {
    LoginFixture f(1);
    std::atomic<bool> release{false};
    // Blocks until the test sets release, so the attempt cannot finish by itself and in_progress
    // is certain to be true when Esc arrives.
    f.app.login.login_fn = [&](const std::string&, const std::string&, const std::string&,
                               const std::optional<std::string>&) -> Result<api::RuntimeSession> {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return fail("late");
    };
    f.app.login.username = "u";
    handle_login_key(f.app, key(KeyCode::Enter));
    EXPECT_TRUE(f.app.login.in_progress);
    EXPECT_FALSE(handle_login_key(f.app, ch('x')));  // ignored while running
    EXPECT_EQ(f.app.login.username, "u");
    // The handler returns true to ask for quitting. Esc during an attempt returns false: it
    // cancels at once, while the login function is still waiting in its loop.
    EXPECT_FALSE(handle_login_key(f.app, key(KeyCode::Esc)));
    EXPECT_FALSE(f.app.login.in_progress);
    EXPECT_EQ(f.app.login.status_message, std::optional<std::string>("Cancelled"));
    release = true;
    EXPECT_TRUE(handle_login_key(f.app, key(KeyCode::Esc)));  // idle Esc quits
}

TEST(LoginKeys, FieldEditing) {
    LoginFixture f(1);
    App& a = f.app;
    a.login.focus = LoginFocus::Username;
    // Covers a space, a shifted capital and a character beyond ASCII, which is stored as two UTF-8
    // bytes.
    for (char32_t c : {U'a', U' ', U'B', U'é'})
        handle_login_key(a, ch(c, c == U'B' ? term::keymod::shift : 0));
    EXPECT_EQ(a.login.username, "a Bé");
    // Removes a whole character, not a byte: "a Bé" goes from five bytes to three.
    handle_login_key(a, key(KeyCode::Backspace));
    EXPECT_EQ(a.login.username, "a B");
    // With Control held, the letter clears the field and is not typed.
    handle_login_key(a, ch('u', term::keymod::control));
    EXPECT_EQ(a.login.username, "");

    handle_login_key(a, key(KeyCode::Tab));
    EXPECT_EQ(a.login.focus, LoginFocus::Password);
    handle_login_key(a, ch('p'));
    handle_login_key(a, ch(' '));  // toggles visibility instead of typing
    EXPECT_EQ(a.login.password, "p");
    EXPECT_TRUE(a.login.show_password);

    handle_login_key(a, key(KeyCode::Tab));
    EXPECT_EQ(a.login.focus, LoginFocus::Runtime);
    // The choices wrap around: Up from Auto, the first, lands on Arena, the last, and Down returns
    // to Auto.
    handle_login_key(a, key(KeyCode::Up));
    EXPECT_EQ(a.login.runtime_choice, RuntimeChoice::Arena);
    handle_login_key(a, key(KeyCode::Down));
    EXPECT_EQ(a.login.runtime_choice, RuntimeChoice::Auto);
    handle_login_key(a, key(KeyCode::BackTab));
    EXPECT_EQ(a.login.focus, LoginFocus::Password);
    // Shift with Tab must step back just as BackTab does, because a key press may arrive in either
    // form.
    handle_login_key(a, key(KeyCode::Tab, term::keymod::shift));
    EXPECT_EQ(a.login.focus, LoginFocus::Username);
    EXPECT_FALSE(handle_login_key(a, ch('q')));  // typed into the username
    EXPECT_EQ(a.login.username, "q");
    // In a text field the letter q is input, but on the server list it quits, in either case.
    a.login.focus = LoginFocus::ServerList;
    EXPECT_TRUE(handle_login_key(a, ch('Q')));
}

TEST(LoginKeys, PasteIntoTheLoginFields) {
    struct Row {
        const char* what;
        LoginFocus focus;
        std::string before;
        std::string pasted;
        std::string after;
        bool cut = false;       // the decoder kept only the start
        bool says_cut = false;  // the status tells the trader
    };
    // One byte short of the limit, so "yz" loses its second letter and a three-byte character does
    // not fit at all.
    const std::string full(kLoginFieldMaxBytes - 1, 'x');
    const Row rows[] = {
        {"username", LoginFocus::Username, "", "alice", "alice", false, false},
        {"appended, line break and tab dropped", LoginFocus::Username, "al", "ice\r\n\tx", "alicex",
         false, false},
        {"password keeps its spaces", LoginFocus::Password, "", "two words", "two words", false,
         false},
        {"escape sequences lose their ESC", LoginFocus::Password, "", "a\x1b[Ab", "a[Ab", false,
         false},
        {"invalid bytes dropped, characters kept", LoginFocus::Password, "", "p\xFF\xE4\xB8\xADw",
         "p\xE4\xB8\xADw", false, false},
        {"C1 controls dropped", LoginFocus::Username, "",
         "a\xC2\x9B"
         "b",
         "ab", false, false},
        {"up to the field's limit", LoginFocus::Username, full, "yz", full + "y", false, true},
        {"a character that does not fit whole is left out", LoginFocus::Username, full,
         "\xE4\xB8\xAD", full, false, true},
        {"server list", LoginFocus::ServerList, "", "alice", "", false, false},
        {"runtime line", LoginFocus::Runtime, "", "alice", "", false, false},
        {"a paste the decoder cut", LoginFocus::Username, "", "ali", "ali", true, true},
    };
    for (const Row& r : rows) {
        // A new fixture for each row keeps the status message of one paste out of the next check.
        LoginFixture f(1);
        f.app.login.focus = r.focus;
        (r.focus == LoginFocus::Password ? f.app.login.password : f.app.login.username) = r.before;
        handle_login_paste(f.app, term::PasteEvent{r.pasted, r.cut});
        // The server list and runtime rows fall through to the username, which must stay empty
        // because those places take no text.
        EXPECT_EQ(r.focus == LoginFocus::Password ? f.app.login.password : f.app.login.username,
                  r.after)
            << r.what;
        EXPECT_EQ(r.focus == LoginFocus::Password ? f.app.login.username : f.app.login.password, "")
            << r.what;
        // Compared in both directions, so a cut notice that appears when nothing was cut fails as
        // well.
        EXPECT_EQ(f.app.login.status_message == label(L::paste_cut), r.says_cut) << r.what;
    }
    LoginFixture busy(1);
    busy.app.login.focus = LoginFocus::Username;
    busy.app.login.in_progress = true;
    handle_login_paste(busy.app, term::PasteEvent{"alice"});
    EXPECT_EQ(busy.app.login.username, "") << "ignored while an attempt runs";
}

// Saved credentials come from the environment as raw bytes; a request would carry them into
// the JSON body. They are refused on the screen, and nothing is sent.
TEST(LoginFlow, CredentialsThatAreNotUtf8AreRefused) {
    struct Row {
        std::string username;
        std::string password;
        std::string message;
        LoginFocus focus;
    };
    // The byte FF occurs nowhere in UTF-8, and C3 opens a two-byte sequence that "w" cannot
    // complete.
    const Row rows[] = {
        {"al\xFFice", "pw", "Username is not valid UTF-8", LoginFocus::Username},
        {"alice", "p\xC3w", "Password is not valid UTF-8", LoginFocus::Password},
    };
    for (const Row& r : rows) {
        LoginFixture f(1);
        f.app.login.username = r.username;
        f.app.login.password = r.password;
        f.app.login.auto_login = true;
        // The server is reachable, so only the credential check can hold the login back. The
        // automatic try still counts as used.
        f.probes.send({0, true});
        process_login(f.app);
        EXPECT_TRUE(f.app.login.auto_login_tried);
        EXPECT_FALSE(f.app.login.in_progress);
        EXPECT_EQ(f.app.login.status_message, std::optional<std::string>(r.message));
        EXPECT_EQ(f.app.login.focus, r.focus);
        // Enter pressed by hand meets the same check as the automatic path.
        handle_login_key(f.app, key(KeyCode::Enter));
        EXPECT_FALSE(f.app.login.in_progress);
        EXPECT_EQ(f.logins.load(), 0);
    }
}

// The limits are in bytes. In these cases a text shorter than the third argument stays whole, and
// a longer one keeps at most as many bytes as the second argument, plus an ellipsis: 30 stays
// under 31, while 67 reaches 67 and is cut to 66.
TEST(LoginScreen, ShortensAtCharacterBoundaries) {
    EXPECT_EQ(shorten(std::string(40, 'a'), 29, 31), std::string(29, 'a') + "…");
    EXPECT_EQ(shorten(std::string(30, 'a'), 29, 31), std::string(30, 'a'));
    // "é" is two bytes: byte 29 would split it.
    EXPECT_EQ(shorten(std::string(28, 'a') + "éééé", 29, 31), std::string(28, 'a') + "…");
    EXPECT_EQ(shorten(std::string(66, 'b'), 66, 67), std::string(66, 'b'));
    EXPECT_EQ(shorten(std::string(67, 'b'), 66, 67), std::string(66, 'b') + "…");
}

TEST(LoginScreen, DrawsServersFieldsAndMask) {
    DisplayReset reset;
    LoginFixture f(2);
    // Too long for its column: the drawn row shows 29 letters and an ellipsis.
    f.app.login.servers[0].auth_endpoint = std::string(40, 'e');
    f.app.login.probe_status = {ProbeStatus::Reachable, ProbeStatus::Unreachable};
    f.app.login.password = "ééé";
    f.app.login.username = "bob";
    f.app.login.focus = LoginFocus::Password;
    const term::Buffer buf = draw(f.app, 100, 30);
    std::string all;
    // The line break after each row keeps a search from matching across two rows.
    for (const auto& l : buf.lines())
        all += l + "\n";
    EXPECT_NE(all.find(" ⚡ Zentrivox Login "), std::string::npos);
    EXPECT_NE(all.find(" ▶ S0                     " + std::string(29, 'e') + "…   ✓"),
              std::string::npos);
    EXPECT_NE(all.find("   S1                     h1:11001                         ✗"),
              std::string::npos);
    EXPECT_NE(all.find(" ●●●●●●│"), std::string::npos);  // one mark per byte
    EXPECT_NE(all.find(" bob"), std::string::npos);
    EXPECT_NE(all.find(" Runtime ▶Auto /  Exchange /  Arena"), std::string::npos);
    EXPECT_NE(all.find("[Space] show"), std::string::npos);
}

}  // namespace
}  // namespace zx::tui
