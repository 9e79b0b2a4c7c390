/*
 * Draws the login form as a centred box and works out when that picture next changes by itself.
 * draw_login builds the status text first, since its line count decides the height of the box,
 * then lays out the rows and fills them through helpers that turn the login state into styled
 * lines. The state is only read here: App comes in by const reference, and the spinner frames are
 * derived from app.login.ticks. login_next_change uses the same counter and frame lengths as the
 * drawing, so its times match the spinner steps.
 */
#include "client-tui/ui/login/login_screen.hpp"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client-tui/login_flow.hpp"
#include "client-tui/ui/labels.hpp"
#include "client-tui/ui/panel.hpp"
#include "client-tui/ui/theme.hpp"
#include "term/columns.hpp"
#include "term/layout.hpp"
#include "term/widgets/block.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {
namespace {

using term::Fill;
using term::Length;

// The servers the list has room for; the others can be selected but are not drawn.
constexpr std::size_t kServersShown = 6;
// Spinner frames last this many ticks: the servers' spinners and the attempt's.
constexpr std::uint64_t kProbeSpinnerTicks = 3;
// Both frame lengths are divisors, so neither may be 0. login_next_change shares them with the
// drawing: a spinner drawn with another number would step at times that function does not report.
constexpr std::uint64_t kAttemptSpinnerTicks = 2;

term::Block field_box(std::string_view title, bool focused) {
    const Palette p = palette();
    term::Block b;
    b.borders = true;
    b.border_set = term::borders::rounded;
    b.style = fg_style(p.fg).with_bg(p.bg);
    b.border_style = fg_style(focused ? p.accent : p.muted);
    b.title = term::Line(fmt::format(" {} ", title), fg_style(focused ? p.accent : p.muted));
    return b;
}

void draw_paragraph(term::Buffer& buf, term::Rect area, term::Text text) {
    term::Paragraph para;
    para.text = std::move(text);
    para.render(area, buf);
}

term::Line server_line(const App& app, std::size_t i) {
    const Palette p = palette();
    const ServerEntry& s = app.login.servers[i];
    const bool selected = i == app.login.selected_server;
    std::vector<term::Span> spans;
    spans.emplace_back(fmt::format(" {}{} ", selected ? "▶ " : "  ", term::pad_right(s.name, 22)),
                       fg_style(selected ? p.accent : p.fg));
    // Up to 30 bytes the address stays whole; from 31 it becomes at most 29 bytes and "…". Either
    // way plain ASCII takes no more than 30 of the 32 columns, so the probe marks line up from row
    // to row.
    spans.emplace_back(fmt::format("{} ", term::pad_right(shorten(s.auth_endpoint, 29, 31), 32)),
                       fg_style(p.muted));
    // probe_status may be shorter than the server list. A server without an entry gets a neutral
    // dot, and the return keeps the index below in range.
    if (i >= app.login.probe_status.size()) {
        spans.emplace_back("·", fg_style(p.muted));
        return term::Line(std::move(spans));
    }
    switch (app.login.probe_status[i]) {
        case ProbeStatus::Probing:
            spans.emplace_back(std::string(kSpinner[(app.login.ticks / kProbeSpinnerTicks) % 10]),
                               fg_style(p.warn));
            break;
        case ProbeStatus::Reachable:
            spans.emplace_back("✓", fg_style(p.green));
            break;
        case ProbeStatus::Unreachable:
            spans.emplace_back("✗", fg_style(p.red));
            break;
    }
    return term::Line(std::move(spans));
}

term::Line text_field_line(const App& app, bool password) {
    const Palette p = palette();
    const bool focused =
        app.login.focus == (password ? LoginFocus::Password : LoginFocus::Username);
    const std::string& value = password ? app.login.password : app.login.username;
    std::string shown;
    // Emptiness is tested before masking, so an empty password shows the same "…" as an empty
    // username.
    if (value.empty()) {
        shown = "…";
    } else if (password && !app.login.show_password) {
        // One mark per byte: the length in characters is not revealed either way.
        for (std::size_t i = 0; i < value.size(); ++i)
            shown += "●";
    } else {
        shown = value;
    }
    std::vector<term::Span> spans{{" ", fg_style(p.fg)},
                                  {std::move(shown), fg_style(focused ? p.fg : p.muted)}};
    if (focused) spans.emplace_back("│", fg_style(p.accent));
    if (password && app.login.show_password) spans.emplace_back("  👁", fg_style(p.muted));
    return term::Line(std::move(spans));
}

term::Line runtime_line(const App& app) {
    const Palette p = palette();
    const bool focused = app.login.focus == LoginFocus::Runtime;
    std::vector<term::Span> spans;
    spans.emplace_back(fmt::format(" {} ", label(L::login_runtime)),
                       fg_style(focused ? p.fg : p.muted));
    const char* names[] = {"Auto", "Exchange", "Arena"};
    for (std::uint32_t i = 0; i < 3; ++i) {
        if (i > 0) spans.emplace_back(" / ", fg_style(p.muted));
        // The enum's value is compared with the position in names, so the two must keep the same
        // order. A name that is not chosen gets a space in place of the arrow, which keeps the
        // names from shifting as the choice moves.
        const bool chosen = i == static_cast<std::uint32_t>(app.login.runtime_choice);
        spans.emplace_back(fmt::format("{}{}", chosen ? "▶" : " ", names[i]),
                           fg_style(chosen ? p.accent : p.muted));
    }
    if (focused) spans.emplace_back("  ↑↓", fg_style(p.muted));
    return term::Line(std::move(spans));
}

// The login box's inner width: the status wraps in it.
constexpr std::uint16_t kLoginInner = 70;

// While an attempt runs, its progress line takes the place of any status message. The result has
// at least one line in every case, so the status row never collapses and the hint below keeps its
// place.
term::Text status_lines(const App& app) {
    const Palette p = palette();
    if (app.login.in_progress) {
        // The selection is held to the last entry, and an empty list is handled first because
        // size() - 1 would wrap round there.
        const std::size_t idx =
            app.login.servers.empty()
                ? 0
                : std::min<std::size_t>(app.login.selected_server, app.login.servers.size() - 1);
        const std::string endpoint =
            app.login.servers.empty() ? "" : app.login.servers[idx].auth_endpoint;
        return {term::Line(fmt::format("  {} {} {}... ({}s)",
                                       kSpinner[(app.login.ticks / kAttemptSpinnerTicks) % 10],
                                       label(L::login_connecting), endpoint, login_seconds(app)),
                           fg_style(p.warn))};
    }
    term::Text out;
    if (app.login.status_message) {
        // Read whole: a login error names its cause at the end, where a cut would fall.
        for (const auto& line : term::wrap_words(*app.login.status_message, kLoginInner - 2))
            out.push_back(term::Line("  " + line, fg_style(p.red)));
    }
    if (out.empty()) out.emplace_back("");
    return out;
}

L hint_for(LoginFocus focus) {
    switch (focus) {
        case LoginFocus::ServerList:
            return L::login_hint_server;
        case LoginFocus::Username:
            return L::login_hint_username;
        case LoginFocus::Password:
            return L::login_hint_password;
        case LoginFocus::Runtime:
            break;
    }
    return L::login_hint_runtime;
}

}  // namespace

std::string shorten(std::string_view s, std::size_t keep, std::size_t cut_from) {
    if (s.size() < cut_from) return std::string(s);
    std::string out(term::truncate_bytes(s, keep));
    out += "…";
    return out;
}

std::optional<std::chrono::steady_clock::time_point> login_next_change(const App& app) {
    // The attempt's spinner turns faster than the servers' and its seconds count with it.
    std::uint64_t frame_ticks = 0;
    if (app.login.in_progress) {
        frame_ticks = kAttemptSpinnerTicks;
    } else {
        // Only servers that are drawn and have a probe entry count. One still probing beyond the
        // sixth row has no spinner on screen and must not cause redraws.
        const std::size_t shown =
            std::min({app.login.servers.size(), app.login.probe_status.size(), kServersShown});
        for (std::size_t i = 0; i < shown && frame_ticks == 0; ++i) {
            if (app.login.probe_status[i] == ProbeStatus::Probing) frame_ticks = kProbeSpinnerTicks;
        }
    }
    if (frame_ticks == 0) return std::nullopt;
    // The next multiple of the frame length strictly after the current tick: with frames of 3,
    // tick 7 gives 9, and so does tick 6, because the step at 6 has already been reached.
    const std::uint64_t next = (app.login.ticks / frame_ticks + 1) * frame_ticks;
    // Counted from shown_since and not from the present moment, so a late redraw does not push the
    // later steps back.
    return app.login.shown_since + kSpinnerTick * static_cast<std::int64_t>(next);
}

void draw_login(term::Buffer& buf, term::Rect area, const App& app) {
    const Palette p = palette();
    term::Block background;
    background.style = fg_style(p.fg).with_bg(p.bg);
    background.render(area, buf);

    const std::uint16_t v = static_cast<std::uint16_t>(
        std::min<std::size_t>(std::max<std::size_t>(app.login.servers.size(), 1), 6));
    term::Text status = status_lines(app);
    const auto status_rows = static_cast<std::uint16_t>(std::min<std::size_t>(status.size(), 8));
    // Two rows for the border, v + 12 + status_rows for the parts listed in r, and one to spare.
    // With three servers and one status line the box is 19 rows high and its inside 17, of which
    // the parts use 16. A changed Length in r needs the 15 changed with it.
    const auto vert = term::rows(area, {Fill(1), Length(v + 15 + status_rows), Fill(1)});
    const auto horiz = term::columns(vert[1], {Fill(1), Length(kLoginInner + 2), Fill(1)});
    const term::Rect box_area = horiz[1];

    term::Block box;
    box.borders = true;
    box.border_set = term::borders::rounded;
    box.style = fg_style(p.fg).with_bg(p.bg);
    box.title = term::Line(fmt::format(" ⚡ {} ", label(L::login_title)), bold_style(p.accent));
    box.render(box_area, buf);

    // The r[...] indices below follow the order of this list, so a part inserted here shifts those
    // after it. r[0] and r[2] stay blank as spacing.
    const auto r =
        term::rows(box.inner(box_area), {Length(1), Length(v + 2), Length(1), Length(3), Length(3),
                                         Length(1), Length(status_rows), Length(1)});

    const term::Block servers =
        field_box(label(L::login_server), app.login.focus == LoginFocus::ServerList);
    servers.render(r[1], buf);
    term::Text server_lines;
    for (std::size_t i = 0; i < app.login.servers.size() && i < kServersShown; ++i)
        server_lines.push_back(server_line(app, i));
    draw_paragraph(buf, servers.inner(r[1]), std::move(server_lines));

    const term::Block user =
        field_box(label(L::login_username), app.login.focus == LoginFocus::Username);
    user.render(r[3], buf);
    draw_paragraph(buf, user.inner(r[3]), {text_field_line(app, false)});

    const term::Block pass =
        field_box(label(L::login_password), app.login.focus == LoginFocus::Password);
    pass.render(r[4], buf);
    draw_paragraph(buf, pass.inner(r[4]), {text_field_line(app, true)});

    draw_paragraph(buf, r[5], {runtime_line(app)});
    draw_paragraph(buf, r[6], std::move(status));
    draw_paragraph(buf, r[7],
                   {term::Line(std::string(label(hint_for(app.login.focus))), fg_style(p.muted))});
}

}  // namespace zx::tui
