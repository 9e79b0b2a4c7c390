/*
 * Runs the login screen, from typed credentials to an attached data layer. Keys and pastes edit
 * app.login, and Enter or automatic login starts an attempt, which hands copies of the inputs to a
 * detached thread and keeps the receiving end of a one-slot channel. Repeated calls to
 * process_login take in probe answers, choose a server and collect the attempt's result; success
 * starts the data layer and switches to the overview screen. While an attempt runs, in_progress is
 * set and result_rx holds its channel.
 */
#include "client-tui/login_flow.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "client-api/log/logger.hpp"

#include "client-tui/data/hub.hpp"
#include "client-tui/keys.hpp"
#include "client-tui/ui/labels.hpp"
#include "common/fatal.hpp"
#include "common/utf8.hpp"

namespace zx::tui {
namespace {

using term::KeyCode;

// The list must not be empty: size() - 1 would wrap round to a huge value. start_login_attempt
// checks this first.
std::size_t chosen_server(const App& app) {
    return std::min<std::size_t>(app.login.selected_server, app.login.servers.size() - 1);
}

// The next of an enum's `Count` values, `by` steps on, wrapping round.
template <class E, int Count = 4>
E step(E e, int by) {
    // Going back is done by stepping forward Count - 1, since a negative sum would leave a
    // negative remainder: among four values, 0 + 3 gives 3.
    return static_cast<E>((static_cast<int>(e) + by) % Count);
}
// A plain step call on a RuntimeChoice picks this overload over the template, so it wraps after 3
// values rather than the default 4.
RuntimeChoice step(RuntimeChoice c, int by) {
    return step<RuntimeChoice, 3>(c, by);
}

// Dropping the receiver abandons the attempt without stopping its thread, which may still be
// inside the login call.
void end_attempt(App& app) {
    app.login.result_rx.reset();
    app.login.in_progress = false;
    app.login.started.reset();
}

std::string& focused_text(App& app) {
    return app.login.focus == LoginFocus::Username ? app.login.username : app.login.password;
}

// Appends `cp` when it fits within the field's limit.
void append_char(std::string& s, char32_t cp) {
    // The limit counts bytes, and a character goes in whole or not at all: with 2 bytes left, a
    // 3-byte character is refused while an ASCII letter still fits.
    if (s.size() + utf8::encoded_length(cp) > kLoginFieldMaxBytes) return;
    utf8::append(s, cp);
}

bool is_control(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

// Saved credentials come from the environment as bytes; the request carries JSON text.
std::optional<L> invalid_credentials(const App& app) {
    if (!utf8::is_valid(app.login.username)) return L::login_username_not_utf8;
    if (!utf8::is_valid(app.login.password)) return L::login_password_not_utf8;
    return std::nullopt;
}

}  // namespace

std::uint64_t login_seconds(const App& app) {
    if (!app.login.started) return 0;
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - *app.login.started);
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, s.count()));
}

void start_login_attempt(App& app, bool from_enter) {
    // Only Enter insists on a username; an automatic attempt goes on with an empty one.
    if (from_enter && app.login.username.empty()) {
        app.login.status_message = std::string(label(L::login_username_required));
        app.login.focus = LoginFocus::Username;
        return;
    }
    if (app.login.servers.empty()) return;
    if (const auto refused = invalid_credentials(app)) {
        app.login.status_message = std::string(label(*refused));
        app.login.focus =
            *refused == L::login_username_not_utf8 ? LoginFocus::Username : LoginFocus::Password;
        return;
    }
    std::string endpoint = app.login.servers[chosen_server(app)].auth_endpoint;
    std::optional<std::string> kind;
    if (app.login.runtime_choice == RuntimeChoice::Exchange) kind = "exchange";
    if (app.login.runtime_choice == RuntimeChoice::Arena) kind = "arena";

    // The thread sends once, so one slot is enough for the send never to find the channel full.
    auto [tx, rx] = chan::bounded<Result<api::RuntimeSession>>(1);
    // The result, or the thread's end without one, wakes the event loop.
    rx.set_listener(app.login.waker);
    LoginFn login = app.login.login_fn ? app.login.login_fn : default_login_fn();
    try {
        // The thread gets its own copies because it is detached: after a cancel the user can edit
        // the fields while the old call is still running.
        std::thread([login = std::move(login), endpoint = std::move(endpoint),
                     user = app.login.username, pass = app.login.password, kind = std::move(kind),
                     tx = std::move(tx)]() mutable {
            // A cancelled attempt dropped the receiver: the result is discarded.
            (void)tx.try_send(login(endpoint, user, pass, kind));
            // The copy of the password dies with this thread.
            std::fill(pass.begin(), pass.end(), '\0');
        }).detach();
    } catch (const std::system_error& e) {
        fatal_exit(fmt::format("failed to spawn thread: {}", e.what()));
    }
    app.login.result_rx = std::move(rx);
    app.login.in_progress = true;
    app.login.started = std::chrono::steady_clock::now();
    app.login.status_message.reset();
}

// Returns whether something on screen changed beyond the spinner's tick count, which is updated on
// every call without counting as a change.
bool process_login(App& app, std::chrono::steady_clock::time_point now) {
    app.login.ticks = static_cast<std::uint64_t>(
        std::max<std::int64_t>(0, (now - app.login.shown_since) / kSpinnerTick));
    bool changed = false;

    for (;;) {
        auto [result, err] = app.login.probe_rx.try_recv();
        if (!result) break;
        if (result->index >= app.login.probe_status.size()) continue;
        ProbeStatus& status = app.login.probe_status[result->index];
        if (status != ProbeStatus::Probing) continue;
        status = result->reachable ? ProbeStatus::Reachable : ProbeStatus::Unreachable;
        changed = true;
    }

    // Until the user moves the selection, the first reachable server in list order is chosen, not
    // the first to answer: if server 2 answers before server 0, the choice goes to 2 and then to
    // 0.
    if (!app.login.selection_moved) {
        const auto it = std::find(app.login.probe_status.begin(), app.login.probe_status.end(),
                                  ProbeStatus::Reachable);
        if (it != app.login.probe_status.end()) {
            const auto first = static_cast<std::uint32_t>(it - app.login.probe_status.begin());
            changed = changed || first != app.login.selected_server;
            app.login.selected_server = first;
        }
    }

    if (app.login.auto_login && !app.login.auto_login_tried && !app.login.in_progress &&
        app.login.selected_server < app.login.servers.size() &&
        app.login.selected_server < app.login.probe_status.size() &&
        app.login.probe_status[app.login.selected_server] == ProbeStatus::Reachable) {
        // Set before the attempt starts, so a failed or cancelled automatic login is not repeated.
        app.login.auto_login_tried = true;
        start_login_attempt(app, false);
        changed = true;
    }

    if (!app.login.in_progress || !app.login.result_rx) return changed;
    auto [result, err] = app.login.result_rx->try_recv();
    if (!result) {
        // The sender went away without a result, so there is nothing left to wait for.
        if (err == chan::RecvError::Disconnected) {
            end_attempt(app);
            app.login.status_message = std::string(label(L::login_thread_lost));
            return true;
        }
        return changed;
    }
    if (!*result) {
        // Read before end_attempt, which clears the start time and would make this 0.
        const std::uint64_t secs = login_seconds(app);
        end_attempt(app);
        app.login.status_message = fmt::format("✗ {} ({}s): {}", label(L::login_auth_failed), secs,
                                               result->error().to_string());
        log::warn("zentrivox_tui::login", "Login failed after {}s: {}", secs,
                  result->error().to_string());
        return true;
    }
    api::RuntimeSession session = std::move(**result);
    app.login.result_rx.reset();
    app.login.in_progress = false;
    // The probes' answers no longer matter: the pool ends after the probes under way.
    app.login.probe_rx.reset();
    const ServerEntry server = app.login.servers[chosen_server(app)];
    std::shared_ptr<api::rec::Recorder> recorder;
    // A recording that fails to start does not stop the login; the reason is kept until the hub is
    // there to log it.
    std::optional<std::string> not_recorded;
    if (app.record) {
        auto started = start_recording(*app.record, app.login.username, server.auth_endpoint);
        if (started) {
            recorder = std::move(*started);
        } else {
            not_recorded = started.error().to_string();
            log::warn("zentrivox_tui", "Recording not started: {}", *not_recorded);
        }
    }
    app.attach(start_data_layer(session, server, app.login.username, std::move(recorder)),
               app.login.username);
    if (not_recorded) {
        app.hub->send(ev::Log{LogLevel::Warn, "Recording not started: " + *not_recorded});
    }
    app.view.screen = Screen::Overview;
    return true;
}

void handle_login_paste(App& app, const term::PasteEvent& paste) {
    if (app.login.in_progress ||
        (app.login.focus != LoginFocus::Username && app.login.focus != LoginFocus::Password)) {
        return;
    }
    std::string& field = focused_text(app);
    // Tells a shortened paste from a complete one. Invalid bytes and control characters are
    // dropped without counting, so "ab", a line break and "cd" become abcd with no message.
    bool all_fit = !paste.cut;
    const std::string_view text = paste.text;
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Step st = utf8::step(text, i);
        i += st.length;
        if (!st.valid || is_control(st.cp)) continue;
        const std::size_t before = field.size();
        append_char(field, st.cp);
        all_fit = all_fit && field.size() != before;
    }
    if (!all_fit) app.login.status_message = std::string(label(L::paste_cut));
}

bool handle_login_key(App& app, const term::KeyEvent& key) {
    // The letter q quits only where it cannot be text, on the server list and the runtime choice.
    // Esc quits when no attempt is running and otherwise goes on to cancel it.
    const bool quits =
        ((key.is_char('q') || key.is_char('Q')) &&
         (app.login.focus == LoginFocus::ServerList || app.login.focus == LoginFocus::Runtime)) ||
        (key.code == KeyCode::Esc && !app.login.in_progress);
    if (quits) {
        // Keys that came with pasted text do not end the program.
        if (!key.with_paste) return true;
        app.login.status_message = paste_key_refusal(key);
        return false;
    }
    if (key.code == KeyCode::Esc) {
        end_attempt(app);
        app.login.status_message = std::string(label(L::login_cancelled));
        return false;
    }
    // While an attempt runs the remaining keys do nothing, which also keeps Enter from starting a
    // second one.
    if (app.login.in_progress) return false;

    const bool shift = key.has(term::keymod::shift);
    if ((key.code == KeyCode::Tab && shift) || key.code == KeyCode::BackTab) {
        app.login.focus = step(app.login.focus, 3);
        return false;
    }
    switch (key.code) {
        case KeyCode::Tab:
            app.login.focus = step(app.login.focus, 1);
            return false;
        case KeyCode::Enter:
            start_login_attempt(app, true);
            return false;
        case KeyCode::Up:
            if (app.login.focus == LoginFocus::ServerList) {
                if (app.login.selected_server > 0) --app.login.selected_server;
                // Set even when the selection is already at the top: pressing the key is enough to
                // stop the automatic choice. Unlike the runtime choice, the server list does not
                // wrap.
                app.login.selection_moved = true;
            } else if (app.login.focus == LoginFocus::Runtime) {
                app.login.runtime_choice = step(app.login.runtime_choice, 2);
            }
            return false;
        case KeyCode::Down:
            if (app.login.focus == LoginFocus::ServerList) {
                if (app.login.selected_server + 1 < app.login.servers.size())
                    ++app.login.selected_server;
                app.login.selection_moved = true;
            } else if (app.login.focus == LoginFocus::Runtime) {
                app.login.runtime_choice = step(app.login.runtime_choice, 1);
            }
            return false;
        case KeyCode::Backspace:
            if (app.login.focus == LoginFocus::Username || app.login.focus == LoginFocus::Password)
                utf8::pop_back(focused_text(app));
            return false;
        case KeyCode::Char:
            break;
        default:
            return false;
    }
    if (app.login.focus != LoginFocus::Username && app.login.focus != LoginFocus::Password)
        return false;
    // A plain space toggles whether the password is shown and is not typed; a pasted space does go
    // into the field.
    if (app.login.focus == LoginFocus::Password && key.ch == U' ' &&
        key.modifiers == term::keymod::none) {
        app.login.show_password = !app.login.show_password;
        return false;
    }
    // Control and Alt chords must not reach append_char, or their letters would be typed into the
    // field; Ctrl+U empties it.
    if (key.has(term::keymod::control)) {
        if (key.ch == U'u' || key.ch == U'U') focused_text(app).clear();
        return false;
    }
    if (key.has(term::keymod::alt)) return false;
    append_char(focused_text(app), key.ch);
    return false;
}

}  // namespace zx::tui
