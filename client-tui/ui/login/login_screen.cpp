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
#include "term/layout.hpp"
#include "term/widgets/block.hpp"
#include "term/widgets/paragraph.hpp"

namespace zx::tui {
namespace {

using term::Fill;
using term::Length;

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
    const ServerEntry& s = app.servers[i];
    const bool selected = i == app.selected_server;
    std::vector<term::Span> spans;
    spans.emplace_back(fmt::format(" {}{} ", selected ? "▶ " : "  ", term::pad_right(s.name, 22)),
                       fg_style(selected ? p.accent : p.fg));
    spans.emplace_back(fmt::format("{} ", term::pad_right(shorten(s.auth_endpoint, 29, 31), 32)),
                       fg_style(p.muted));
    const std::uint8_t status = i < app.probe_status.size() ? app.probe_status[i] : 0;
    switch (status) {
        case 1:
            spans.emplace_back(std::string(kSpinner[(app.login_ticks / 3) % 10]), fg_style(p.warn));
            break;
        case 2:
            spans.emplace_back("✓", fg_style(p.green));
            break;
        case 3:
            spans.emplace_back("✗", fg_style(p.red));
            break;
        default:
            spans.emplace_back("·", fg_style(p.muted));
            break;
    }
    return term::Line(std::move(spans));
}

term::Line text_field_line(const App& app, bool password) {
    const Palette p = palette();
    const bool focused = app.focus == (password ? 2 : 1);
    const std::string& value = password ? app.password : app.username;
    std::string shown;
    if (value.empty()) {
        shown = "…";
    } else if (password && !app.show_password) {
        // One mark per byte: the length in characters is not revealed either way.
        for (std::size_t i = 0; i < value.size(); ++i)
            shown += "●";
    } else {
        shown = value;
    }
    std::vector<term::Span> spans{{" ", fg_style(p.fg)},
                                  {std::move(shown), fg_style(focused ? p.fg : p.muted)}};
    if (focused) spans.emplace_back("│", fg_style(p.accent));
    if (password && app.show_password) spans.emplace_back("  👁", fg_style(p.muted));
    return term::Line(std::move(spans));
}

term::Line runtime_line(const App& app) {
    const Palette p = palette();
    const bool focused = app.focus == 3;
    std::vector<term::Span> spans;
    spans.emplace_back(fmt::format(" {} ", label(L::login_runtime)),
                       fg_style(focused ? p.fg : p.muted));
    const char* names[] = {"Auto", "Exchange", "Arena"};
    for (std::uint32_t i = 0; i < 3; ++i) {
        if (i > 0) spans.emplace_back(" / ", fg_style(p.muted));
        const bool chosen = i == app.runtime_choice;
        spans.emplace_back(fmt::format("{}{}", chosen ? "▶" : " ", names[i]),
                           fg_style(chosen ? p.accent : p.muted));
    }
    if (focused) spans.emplace_back("  ↑↓", fg_style(p.muted));
    return term::Line(std::move(spans));
}

term::Line status_line(const App& app) {
    const Palette p = palette();
    if (app.login_in_progress) {
        const std::size_t idx = app.servers.empty() ? 0
                                                    : std::min<std::size_t>(app.selected_server,
                                                                            app.servers.size() - 1);
        const std::string endpoint = app.servers.empty() ? "" : app.servers[idx].auth_endpoint;
        return term::Line(fmt::format("  {} {} {}... ({}s)", kSpinner[(app.login_ticks / 2) % 10],
                                      label(L::login_connecting), endpoint, login_seconds(app)),
                          fg_style(p.warn));
    }
    if (app.status_message) {
        return term::Line(fmt::format("  {}", shorten(*app.status_message, 66, 67)),
                          fg_style(p.red));
    }
    return term::Line("");
}

L hint_for(std::uint8_t focus) {
    switch (focus) {
        case 0:
            return L::login_hint_server;
        case 1:
            return L::login_hint_username;
        case 2:
            return L::login_hint_password;
        default:
            return L::login_hint_runtime;
    }
}

}  // namespace

std::string shorten(std::string_view s, std::size_t keep, std::size_t cut_from) {
    if (s.size() < cut_from) return std::string(s);
    std::string out(term::truncate_bytes(s, keep));
    out += "…";
    return out;
}

void draw_login(term::Buffer& buf, term::Rect area, const App& app) {
    const Palette p = palette();
    term::Block background;
    background.style = fg_style(p.fg).with_bg(p.bg);
    background.render(area, buf);

    const std::uint16_t v = static_cast<std::uint16_t>(
        std::min<std::size_t>(std::max<std::size_t>(app.servers.size(), 1), 6));
    const auto vert = term::rows(area, {Fill(1), Length(v + 16), Fill(1)});
    const auto horiz = term::columns(vert[1], {Fill(1), Length(72), Fill(1)});
    const term::Rect box_area = horiz[1];

    term::Block box;
    box.borders = true;
    box.border_set = term::borders::rounded;
    box.style = fg_style(p.fg).with_bg(p.bg);
    box.title = term::Line(fmt::format(" ⚡ {} ", label(L::login_title)), bold_style(p.accent));
    box.render(box_area, buf);

    const auto r = term::rows(box.inner(box_area), {Length(1), Length(v + 2), Length(1), Length(3),
                                                    Length(3), Length(1), Length(1), Length(1)});

    const term::Block servers = field_box(label(L::login_server), app.focus == 0);
    servers.render(r[1], buf);
    term::Text server_lines;
    for (std::size_t i = 0; i < app.servers.size() && i < 6; ++i)
        server_lines.push_back(server_line(app, i));
    draw_paragraph(buf, servers.inner(r[1]), std::move(server_lines));

    const term::Block user = field_box(label(L::login_username), app.focus == 1);
    user.render(r[3], buf);
    draw_paragraph(buf, user.inner(r[3]), {text_field_line(app, false)});

    const term::Block pass = field_box(label(L::login_password), app.focus == 2);
    pass.render(r[4], buf);
    draw_paragraph(buf, pass.inner(r[4]), {text_field_line(app, true)});

    draw_paragraph(buf, r[5], {runtime_line(app)});
    draw_paragraph(buf, r[6], {status_line(app)});
    draw_paragraph(buf, r[7],
                   {term::Line(std::string(label(hint_for(app.focus))), fg_style(p.muted))});
}

}  // namespace zx::tui
