#include "client-tui/login_flow.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "client-tui/data/hub.hpp"
#include "client-tui/ui/labels.hpp"
#include "common/fatal.hpp"
#include "common/utf8.hpp"

namespace zx::tui {
namespace {

using term::KeyCode;

std::size_t chosen_server(const App& app) {
    return std::min<std::size_t>(app.selected_server, app.servers.size() - 1);
}

void end_attempt(App& app) {
    app.login_rx.reset();
    app.login_in_progress = false;
    app.login_started.reset();
}

std::string& focused_text(App& app) {
    return app.focus == 1 ? app.username : app.password;
}

void pop_last_char(std::string& s) {
    if (s.empty()) return;
    std::size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80)
        --i;
    s.erase(i);
}

// Appends `cp` when it fits within the field's limit.
void append_char(std::string& s, char32_t cp) {
    if (s.size() + utf8::encoded_length(cp) > kLoginFieldMaxBytes) return;
    utf8::append(s, cp);
}

bool is_control(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
}

// Saved credentials come from the environment as bytes; the request carries JSON text.
std::optional<L> invalid_credentials(const App& app) {
    if (!utf8::is_valid(app.username)) return L::login_username_not_utf8;
    if (!utf8::is_valid(app.password)) return L::login_password_not_utf8;
    return std::nullopt;
}

}  // namespace

std::uint64_t login_seconds(const App& app) {
    if (!app.login_started) return 0;
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::steady_clock::now() - *app.login_started);
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, s.count()));
}

void start_login_attempt(App& app, bool from_enter) {
    if (from_enter && app.username.empty()) {
        app.status_message = std::string(label(L::login_username_required));
        app.focus = 1;
        return;
    }
    if (app.servers.empty()) return;
    if (const auto refused = invalid_credentials(app)) {
        app.status_message = std::string(label(*refused));
        app.focus = *refused == L::login_username_not_utf8 ? 1 : 2;
        return;
    }
    std::string endpoint = app.servers[chosen_server(app)].auth_endpoint;
    std::optional<std::string> kind;
    if (app.runtime_choice == 1) kind = "exchange";
    if (app.runtime_choice == 2) kind = "arena";

    auto [tx, rx] = chan::bounded<Result<api::RuntimeSession>>(1);
    LoginFn login = app.login_fn ? app.login_fn : default_login_fn();
    try {
        std::thread([login = std::move(login), endpoint = std::move(endpoint), user = app.username,
                     pass = app.password, kind = std::move(kind), tx = std::move(tx)]() mutable {
            // A cancelled attempt dropped the receiver: the result is discarded.
            (void)tx.try_send(login(endpoint, user, pass, kind));
            // The copy of the password dies with this thread.
            std::fill(pass.begin(), pass.end(), '\0');
        }).detach();
    } catch (const std::system_error&) {
        fatal_exit("failed to spawn thread");
    }
    app.login_rx = std::move(rx);
    app.login_in_progress = true;
    app.login_started = std::chrono::steady_clock::now();
    app.status_message.reset();
}

void process_login(App& app) {
    ++app.login_ticks;

    for (std::size_t i = 0; i < app.probe_status.size() && i < app.probe_rx.size(); ++i) {
        if (app.probe_status[i] != 1) continue;
        auto [result, err] = app.probe_rx[i].try_recv();
        if (result) app.probe_status[i] = *result ? 2 : 3;
    }

    if (!app.selection_moved) {
        const auto it = std::find(app.probe_status.begin(), app.probe_status.end(), 2);
        if (it != app.probe_status.end()) {
            app.selected_server = static_cast<std::uint32_t>(it - app.probe_status.begin());
        }
    }

    if (app.auto_login && !app.auto_login_tried && !app.login_in_progress &&
        app.selected_server < app.servers.size() && app.selected_server < app.probe_status.size() &&
        app.probe_status[app.selected_server] == 2) {
        app.auto_login_tried = true;
        start_login_attempt(app, false);
    }

    if (!app.login_in_progress || !app.login_rx) return;
    auto [result, err] = app.login_rx->try_recv();
    if (!result) {
        if (err == chan::RecvError::Disconnected) {
            end_attempt(app);
            app.status_message = std::string(label(L::login_thread_lost));
        }
        return;
    }
    if (!*result) {
        const std::uint64_t secs = login_seconds(app);
        end_attempt(app);
        app.status_message = fmt::format("✗ {} ({}s): {}", label(L::login_auth_failed), secs,
                                         result->error().to_string());
        return;
    }
    api::RuntimeSession session = std::move(**result);
    app.login_rx.reset();
    app.login_in_progress = false;
    const ServerEntry server = app.servers[chosen_server(app)];
    start_data_layer(app, session, server, app.username);
    app.screen = kOverview;
}

void handle_login_paste(App& app, std::string_view text) {
    if (app.login_in_progress || (app.focus != 1 && app.focus != 2)) return;
    std::string& field = focused_text(app);
    for (std::size_t i = 0; i < text.size();) {
        const utf8::Step st = utf8::step(text, i);
        i += st.length;
        if (st.valid && !is_control(st.cp)) append_char(field, st.cp);
    }
}

bool handle_login_key(App& app, const term::KeyEvent& key) {
    if (key.is_char('q') || key.is_char('Q')) {
        if (app.focus == 0 || app.focus == 3) return true;
    }
    if (key.code == KeyCode::Esc) {
        if (!app.login_in_progress) return true;
        end_attempt(app);
        app.status_message = std::string(label(L::login_cancelled));
        return false;
    }
    if (app.login_in_progress) return false;

    const bool shift = key.has(term::keymod::shift);
    if ((key.code == KeyCode::Tab && shift) || key.code == KeyCode::BackTab) {
        app.focus = static_cast<std::uint8_t>((app.focus + 3) % 4);
        return false;
    }
    switch (key.code) {
        case KeyCode::Tab:
            app.focus = static_cast<std::uint8_t>((app.focus + 1) % 4);
            return false;
        case KeyCode::Enter:
            start_login_attempt(app, true);
            return false;
        case KeyCode::Up:
            if (app.focus == 0) {
                if (app.selected_server > 0) --app.selected_server;
                app.selection_moved = true;
            } else if (app.focus == 3) {
                app.runtime_choice = (app.runtime_choice + 2) % 3;
            }
            return false;
        case KeyCode::Down:
            if (app.focus == 0) {
                if (app.selected_server + 1 < app.servers.size()) ++app.selected_server;
                app.selection_moved = true;
            } else if (app.focus == 3) {
                app.runtime_choice = (app.runtime_choice + 1) % 3;
            }
            return false;
        case KeyCode::Backspace:
            if (app.focus == 1 || app.focus == 2) pop_last_char(focused_text(app));
            return false;
        case KeyCode::Char:
            break;
        default:
            return false;
    }
    if (app.focus != 1 && app.focus != 2) return false;
    if (app.focus == 2 && key.ch == U' ' && key.modifiers == term::keymod::none) {
        app.show_password = !app.show_password;
        return false;
    }
    if (key.has(term::keymod::control)) {
        if (key.ch == U'u' || key.ch == U'U') focused_text(app).clear();
        return false;
    }
    if (key.has(term::keymod::alt)) return false;
    append_char(focused_text(app), key.ch);
    return false;
}

}  // namespace zx::tui
